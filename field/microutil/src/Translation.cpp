#include "microutil/Translation.h"
#include "utils/Text.h"

#include "microutil/Utf8.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <shared_mutex>

namespace fs = std::filesystem;

namespace CGetText {
namespace {

// PO escapes, decoded after the parts are joined and in this order; no other
// escape is decoded.
std::string Unescape(std::string s) {
    static const std::pair<std::string_view, char> kEscapes[] = {{"\\r", '\r'}, {"\\n", '\n'}, {"\\t", '\t'}, {"\\\"", '"'}};
    for (auto [from, to] : kEscapes) {
        std::string out;
        out.reserve(s.size());
        for (std::size_t i = 0; i < s.size();) {
            if (s.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size();
            } else {
                out += s[i++];
            }
        }
        s = std::move(out);
    }
    return s;
}

// Text after the keyword's opening quote up to the line's last quote.
std::string QuotedPart(std::string_view line, std::size_t openQuote) {
    const std::size_t last = line.rfind('"');
    if (last == std::string_view::npos || last <= openQuote) return {};
    return std::string(line.substr(openQuote + 1, last - openQuote - 1));
}

// Text between a continuation line's first and last quote.
std::string ContinuationPart(std::string_view line) { return QuotedPart(line, 0); }

std::size_t KeywordQuote(std::string_view line, std::string_view keyword) {
    if (!line.empty() && line[0] == '#') return std::string_view::npos;  // comments, obsolete entries
    const std::size_t k = line.find(keyword);
    return k == std::string_view::npos ? k : k + keyword.size() - 1;
}

}  // namespace

void ParsePO(std::string_view bytes, TCatalogue& catalogue) {
    bytes = text::WithoutUtf8Bom(bytes);
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos <= bytes.size();) {
        std::size_t nl = bytes.find('\n', pos);
        if (nl == std::string_view::npos) nl = bytes.size();
        std::string_view line = bytes.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = nl + 1;
    }
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::size_t idQuote = KeywordQuote(lines[i], "msgid \"");
        if (idQuote == std::string_view::npos) {
            ++i;
            continue;
        }
        std::string id = QuotedPart(lines[i], idQuote);
        ++i;
        while (i < lines.size() && !lines[i].empty() && lines[i][0] == '"') id += ContinuationPart(lines[i++]);
        if (i >= lines.size()) break;
        const std::size_t strQuote = KeywordQuote(lines[i], "msgstr \"");
        if (strQuote == std::string_view::npos) continue;  // a plural or damaged entry: dropped
        std::string str = QuotedPart(lines[i], strQuote);
        ++i;
        while (i < lines.size() && !lines[i].empty() && lines[i][0] == '"') str += ContinuationPart(lines[i++]);
        // The line after the entry is looked at again: it may start the next entry.
        std::u16string key = text::Utf8ToUtf16(Unescape(std::move(id)));
        if (key.empty()) key = u"~";
        catalogue[std::move(key)] = text::Utf8ToUtf16(Unescape(std::move(str)));
    }
}

bool ReadPOFile(const std::u16string& fileName, TCatalogue& catalogue) {
    std::ifstream in(fs::path(text::Utf16ToUtf8(fileName)), std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ParsePO(bytes, catalogue);
    return true;
}

}  // namespace CGetText

namespace {

struct Store {
    CGetText::TCatalogue defaultCatalogue;
    CGetText::CTranslateFileArrayPtr domains;
};

// Changes come from the host's one thread; lookups may come from any.
std::shared_mutex g_lock;
std::unique_ptr<Store> g_store;

std::u16string Lookup(const CGetText::TCatalogue& catalogue, const std::u16string& id) {
    auto it = catalogue.find(id);
    return it == catalogue.end() || it->second.empty() ? id : it->second;
}

struct StringTable {
    std::u16string moduleFileName;
    std::map<unsigned, std::u16string> strings;
};
std::mutex g_resourceLock;
std::map<const void*, StringTable> g_resources;

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = x - u'A' + u'a';
        if (y >= u'A' && y <= u'Z') y = y - u'A' + u'a';
        if (x != y) return false;
    }
    return true;
}

// Edit boxes and lists hold the user's data; icons and bitmaps have no text.
bool PassesControlFilter(const ITranslatableWindow& child) {
    const std::u16string cls = child.GetClassName().substr(0, 18);
    if (EqualsNoCase(cls, u"static")) {
        const std::uint32_t kind = child.GetStyle() & 0x1F;
        return kind != 3 && kind != 14;
    }
    return !EqualsNoCase(cls, u"edit") && !EqualsNoCase(cls, u"combobox") && !EqualsNoCase(cls, u"listbox");
}

template <class Translate>
void TranslateWindowWith(ITranslatableWindow* window, Translate translate) {
    if (!window) return;
    const std::u16string caption = window->GetText();
    const std::u16string translated = translate(caption);
    if (translated != caption) window->SetText(translated);
    for (ITranslatableWindow* child : window->GetChildren()) {
        if (child && PassesControlFilter(*child)) child->SetText(translate(child->GetText()));
    }
}

}  // namespace

bool AttachTranslationFile(const std::u16string& domain, const std::u16string& fileName) {
    auto file = std::make_unique<CGetText::TTranslateFile>();
    file->domain = domain;
    CGetText::ReadPOFile(fileName, file->catalogue);
    std::unique_lock g(g_lock);
    if (!g_store) g_store = std::make_unique<Store>();
    auto& list = g_store->domains;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& f) { return f->domain == domain; }), list.end());
    list.push_back(std::move(file));
    return true;
}

bool AttachTranslationFile(const std::u16string& fileName) {
    CGetText::TCatalogue read;
    CGetText::ReadPOFile(fileName, read);
    std::unique_lock g(g_lock);
    if (!g_store) g_store = std::make_unique<Store>();
    for (auto& [id, text] : read) g_store->defaultCatalogue[id] = std::move(text);
    return true;
}

bool FreeTranslations() {
    std::unique_lock g(g_lock);
    g_store.reset();
    return true;
}

std::u16string ugettext(const std::u16string& domain, const std::u16string& id) {
    std::shared_lock g(g_lock);
    if (!g_store) return id;
    for (const auto& f : g_store->domains)
        if (f->domain == domain) return Lookup(f->catalogue, id);
    return id;
}

std::u16string ugettext(const std::u16string& id) {
    std::shared_lock g(g_lock);
    return g_store ? Lookup(g_store->defaultCatalogue, id) : id;
}

std::u16string TAG_NONE() { return ugettext(u"baseutil", u"<none>"); }

void RegisterStringResources(const void* module, const std::u16string& moduleFileName,
                             std::map<unsigned, std::u16string> strings) {
    std::lock_guard g(g_resourceLock);
    g_resources[module] = StringTable{moduleFileName, std::move(strings)};
}

std::u16string GetTranslatedString(unsigned number, const void* module) {
    constexpr std::size_t kMaxChars = 510;
    std::u16string text;
    {
        std::lock_guard g(g_resourceLock);
        auto table = g_resources.find(module);
        const std::u16string moduleName = table == g_resources.end() ? u"" : table->second.moduleFileName;
        if (table != g_resources.end()) {
            if (auto s = table->second.strings.find(number); s != table->second.strings.end()) text = s->second;
        }
        if (text.empty()) {
            text = u"String " + text::Utf8ToUtf16(std::to_string(number)) + u" not found in module " + moduleName + u".";
        }
    }
    if (text.size() > kMaxChars) text.resize(kMaxChars);
    return ugettext(text);
}

void TranslateWnd(ITranslatableWindow* window) {
    TranslateWindowWith(window, [](const std::u16string& s) { return ugettext(s); });
}

void TranslateWnd(const std::u16string& domain, ITranslatableWindow* window) {
    TranslateWindowWith(window, [&](const std::u16string& s) { return ugettext(domain, s); });
}

void TranslateMenu(ITranslatableMenu* menu) {
    if (!menu) return;
    const int count = menu->GetItemCount();
    for (int pos = 0; pos < count; ++pos) {
        const std::uint32_t id = menu->GetItemID(pos);
        if (id == 0) continue;  // separator
        std::u16string text = menu->GetItemText(pos);
        if (text.size() > 1024) text.resize(1024);
        const std::u16string translated = ugettext(text);
        if (id > 100000) {
            menu->SetItemText(pos, translated);
            TranslateMenu(menu->GetSubMenu(pos));
        } else if (translated != text) {
            menu->SetItemText(pos, translated);
        }
    }
}
