#include "xml/DomWriter.h"

#include "utils/XmlWriter.h"

#include <filesystem>
#include <fstream>

namespace xml {

namespace {

// What pugixml writes before the next node: a line end, the indentation.
enum : unsigned { kNewline = 1, kIndent = 2 };

bool HasDeclaration(const pugi::xml_node& document) {
    for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_declaration) return true;
    return false;
}

class DomOutput {
public:
    DomOutput(std::string& out, const DomFormat& format)
        : format_(format),
          writer_(out, Layout{format.indent, "\n", false, format.raw ? EmptyElement::Short : EmptyElement::ShortSpaced,
                              Escaping::Minimal}) {}

    void Document(const pugi::xml_node& document) {
        if (format_.declaration && !HasDeclaration(document)) {
            writer_.Raw("<?xml version=\"1.0\"?>");
            if (!format_.raw) writer_.Raw("\n");
        }
        Tree(document);
    }

    // pugixml's walk: the nodes in document order without recursion, the
    // line ends and indentation each node kind asks for.
    void Tree(const pugi::xml_node& root) {
        const bool indented = !format_.raw && !format_.indent.empty();
        unsigned flags = kIndent;
        int depth = 0;
        pugi::xml_node node = root;
        do {
            const pugi::xml_node_type type = node.type();
            if (type == pugi::node_pcdata || type == pugi::node_cdata) {
                Simple(node);
                flags = 0;
            } else {
                if ((flags & kNewline) && !format_.raw) writer_.Raw("\n");
                if ((flags & kIndent) && indented) Indent(depth);
                if (type == pugi::node_element) {
                    flags = kNewline | kIndent;
                    if (Start(node)) {
                        node = node.first_child();
                        ++depth;
                        continue;
                    }
                } else if (type == pugi::node_document) {
                    flags = kIndent;
                    if (node.first_child()) {
                        node = node.first_child();
                        continue;
                    }
                } else {
                    Simple(node);
                    flags = kNewline | kIndent;
                }
            }
            while (node != root) {
                if (node.next_sibling()) {
                    node = node.next_sibling();
                    break;
                }
                node = node.parent();
                if (node.type() == pugi::node_element) {
                    --depth;
                    if ((flags & kNewline) && !format_.raw) writer_.Raw("\n");
                    if ((flags & kIndent) && indented) Indent(depth);
                    writer_.End();
                    flags = kNewline | kIndent;
                }
            }
        } while (node != root);
        if ((flags & kNewline) && !format_.raw) writer_.Raw("\n");
    }

private:
    void Indent(int depth) {
        for (int i = 0; i < depth; ++i) writer_.Raw(format_.indent);
    }

    // The start tag; true when the children follow (the element stays open),
    // false for an empty element, written whole. A text written next to a
    // tag asks for no line end, so an element holding one text stays on its
    // line.
    bool Start(const pugi::xml_node& node) {
        writer_.Start(node.name());
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) writer_.Attribute(a.name(), a.value());
        if (!node.first_child()) {
            writer_.End();
            return false;
        }
        writer_.Flush();
        return true;
    }

    void Simple(const pugi::xml_node& node) {
        switch (node.type()) {
            case pugi::node_pcdata:
                writer_.Text(node.value());
                break;
            case pugi::node_cdata:
                writer_.CData(node.value());
                break;
            case pugi::node_comment:
                writer_.Raw(std::string("<!--") + node.value() + "-->");
                break;
            case pugi::node_pi:
                writer_.Raw(std::string("<?") + node.name() + (*node.value() ? std::string(" ") + node.value() : "") + "?>");
                break;
            case pugi::node_declaration: {
                std::string text = std::string("<?") + node.name();
                for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                    text += std::string(" ") + a.name() + "=\"" + Escape(a.value(), Context::Attribute, Escaping::Minimal) + "\"";
                writer_.Raw(text + "?>");
                break;
            }
            case pugi::node_doctype:
                writer_.Raw(std::string("<!DOCTYPE") + (*node.value() ? std::string(" ") + node.value() : "") + ">");
                break;
            default:
                break;
        }
    }

    const DomFormat& format_;
    Writer writer_;
};

}  // namespace

std::string DomText(const pugi::xml_node& node, const DomFormat& format) {
    std::string out;
    DomOutput output(out, format);
    if (node.type() == pugi::node_document)
        output.Document(node);
    else if (node)
        output.Tree(node);
    return out;
}

bool SaveDom(const pugi::xml_node& node, const std::string& path, const DomFormat& format) {
    const std::string text = DomText(node, format);
    std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    return !file.fail();
}

}  // namespace xml
