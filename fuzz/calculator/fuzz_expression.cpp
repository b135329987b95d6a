// Expressions are typed by users and stored in files: any text parses,
// folds and evaluates, or raises the program's exception; never a crash.
#include "calculator/EpochCalc.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qvx::TQVX_EpochCalc calc(nullptr, nullptr);
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        if (calc.Evaluator->Parse(text)) {
            (void)calc.Evaluator->ExpressionText();
            calc.Evaluator->Optimize();
            (void)calc.Evaluator->Evaluate();
            (void)calc.Evaluator->ExpressionText();
        }
    } catch (const qvx::ExceptionQVX&) {
    }
    calc.Evaluator->FreeTree();
    return 0;
}
