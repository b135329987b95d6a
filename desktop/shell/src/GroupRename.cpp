/*
 * Builds a new name from a formula in which %SN% stands for the old name, or strips the formula's
 * fixed parts from a name again.
 */
#include "shell/GroupRename.h"

namespace qvx {

std::string ApplyRenameFormula(std::string_view Name, std::string_view Formula, bool Add) {
    std::string result(Name);
    if (Formula.empty()) return result;
    constexpr std::string_view kPlaceholder = "%SN%";
    if (Add) {
        std::string f(Formula);
        // The search resumes behind the inserted name, so a name that itself contains %SN% is not
        // expanded endlessly.
        for (size_t p = f.find(kPlaceholder); p != std::string::npos; p = f.find(kPlaceholder, p + Name.size()))
            f.replace(p, kPlaceholder.size(), Name);
        return f;
    }
    // With "P-%SN%-x", "P-A1-x" becomes "A1"; without a placeholder the whole formula counts as
    // prefix.
    std::string_view prefix = Formula, suffix;
    const size_t at = Formula.find(kPlaceholder);
    if (at != std::string_view::npos) {
        prefix = Formula.substr(0, at);
        suffix = Formula.substr(at + kPlaceholder.size());
    }
    if (!prefix.empty()) {
        const size_t p = result.find(prefix);
        if (p != std::string::npos) result.erase(p, prefix.size());
    }
    if (!suffix.empty()) {
        const size_t p = result.rfind(suffix);
        if (p != std::string::npos) result.erase(p, suffix.size());
    }
    return result;
}

}  // namespace qvx
