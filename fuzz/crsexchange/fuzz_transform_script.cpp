// Transform scripts from arbitrary bytes: parsed by the UTF-16 build (byte
// pairs as code units) or the 8-bit build (the first byte chooses), printed,
// pruned and rewritten; every printed tree must parse again.
#include "crsexchange/TransScriptParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace CoordinateSystemCommunication;

template <class Parser>
void MustReparse(const typename Parser::Element& tree) {
    if (tree.name.empty()) return;  // the empty tree prints as no document
    Parser again;
    const auto text = tree.ToString();
    if (!again.ParseScript(text.c_str())) std::abort();
}

template <class Parser, class Char>
void Run(const std::basic_string<Char>& text) {
    using Element = typename Parser::Element;
    Parser parser;
    parser.ParseScript(text.c_str());
    const Element tree = parser.GetScriptTree();
    MustReparse<Parser>(tree);
    (void)tree.isTransformationDefined();
    (void)tree.isTransformationLocalizable();
    (void)tree.getLocalizationCount();
    (void)tree.ToString(1, 1);
    (void)tree.ToString(0, 3);
    for (bool side : {false, true}) {
        (void)tree.GetDatumInfo(side);
        // A catalogue that knows every id, as the catalogue's own does for its systems.
        const auto catalogue = [](const auto&, const auto&, auto& info) {
            info.SemiMajorAxis = 6377397.155;
            return true;
        };
        (void)tree.GetDatumInfo(side, catalogue);
        std::basic_string<Char> id;
        for (char c : std::string("CSP_<&\"\x01>")) id += static_cast<Char>(c);
        Element a = tree, b = tree, c = tree, d = tree;
        a.RemoveAllButSelected(side);
        a.UnwindJointAdapter();
        a.UnwindJointAdapter();
        b.GridToGeo(side, id);
        c.GeoToEcef(side, id, catalogue);
        d.GeoToGrid(45, 10, 1000, side, id);
        for (const Element* e : {&a, &b, &c, &d}) MustReparse<Parser>(*e);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        Run<BasicTransScriptParser<char, SpacialReferencing::DatumInfo>>(text);
    } else {
        std::u16string text;
        for (size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        Run<TransScriptParser>(text);
    }
    return 0;
}
