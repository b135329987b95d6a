#include "microutil/Translation.h"
#include "utils/Text.h"

#include "microutil/Utf8.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using microutil_test::TempDir;
using microutil_test::WriteAll;

namespace {

// A German catalogue of the job database with the forms the reader must
// handle; `msgfmt -c` accepts it (checked by the test below).
constexpr std::string_view kStoragePo =
    "# Translations of the job database.\n"
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Project-Id-Version: storage 1.0\\n\"\n"
    "\"PO-Revision-Date: 2026-12-01 10:00+0100\\n\"\n"
    "\"Last-Translator: Field Team <field@example.org>\\n\"\n"
    "\"Language-Team: German <de@example.org>\\n\"\n"
    "\"Language: de\\n\"\n"
    "\"MIME-Version: 1.0\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Content-Transfer-Encoding: 8bit\\n\"\n"
    "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n"
    "\n"
    "#: JobDB.cpp:120\n"
    "msgid \"Wrong job version!\"\n"
    "msgstr \"Falsche Jobversion!\"\n"
    "\n"
    "msgid \"\"\n"
    "\"The job \\\"%s\\\" was made by a newer program.\\n\"\n"
    "\"Open it read-only?\"\n"
    "msgstr \"\"\n"
    "\"Der Job \\\"%s\\\" stammt von einem neueren Programm.\\n\"\n"
    "\"Schreibgesch\xC3\xBCtzt \xC3\xB6\x66\x66nen?\"\n"
    "\n"
    "msgid \"Column\\tValue\\r\\n\"\n"
    "msgstr \"Spalte\\tWert\\r\\n\"\n"
    "\n"
    "msgid \"Not yet translated\"\n"
    "msgstr \"\"\n"
    "\n"
    "#, fuzzy\n"
    "#~ msgid \"Obsolete\"\n"
    "#~ msgstr \"Veraltet\"\n"
    "\n"
    "msgid \"One point\"\n"
    "msgid_plural \"%d points\"\n"
    "msgstr[0] \"Ein Punkt\"\n"
    "msgstr[1] \"%d Punkte\"\n"
    "\n"
    "msgid \"Point exists\"\n"
    "msgstr \"Punkt existiert\"\n";

class Translation : public ::testing::Test {
protected:
    void TearDown() override { FreeTranslations(); }
    std::u16string Write(const std::string& name, std::string_view text) {
        WriteAll(dir_ / name, text);
        return text::Utf8ToUtf16((dir_ / name).string());
    }
    TempDir dir_;
};

TEST_F(Translation, CatalogueFilePassesMsgfmtCheck) {
    const std::u16string po = Write("storage.po", kStoragePo);
    const std::string cmd = "msgfmt -c -o /dev/null '" + text::Utf16ToUtf8(po) + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

TEST_F(Translation, UntranslatedWithoutCatalogue) {
    EXPECT_EQ(ugettext(u"storage", u"Wrong job version!"), u"Wrong job version!");
    EXPECT_EQ(ugettext(u"Wrong job version!"), u"Wrong job version!");
    EXPECT_EQ(TAG_NONE(), u"<none>");
}

TEST_F(Translation, DomainCatalogueLookups) {
    ASSERT_TRUE(AttachTranslationFile(u"storage", Write("storage.po", kStoragePo)));
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Wrong job version!", u"Falsche Jobversion!"},
        {u"The job \"%s\" was made by a newer program.\nOpen it read-only?",
         u"Der Job \"%s\" stammt von einem neueren Programm.\nSchreibgesch\u00FCtzt \u00F6ffnen?"},
        {u"Column\tValue\r\n", u"Spalte\tWert\r\n"},
        {u"Not yet translated", u"Not yet translated"},  // empty msgstr
        {u"Obsolete", u"Obsolete"},                      // commented out
        {u"One point", u"One point"},                    // plural entries are not read
        {u"Point exists", u"Punkt existiert"},
        {u"Unknown", u"Unknown"},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(ugettext(u"storage", id), expected) << text::Utf16ToUtf8(id);
    EXPECT_EQ(ugettext(u"baseutil", u"Wrong job version!"), u"Wrong job version!");
    EXPECT_EQ(ugettext(u"Wrong job version!"), u"Wrong job version!");
}

TEST_F(Translation, ReadingDetails) {
    CGetText::TCatalogue c;
    // A byte-order mark, CRLF lines, a header under "~", and entries not
    // separated by an empty line; a later entry replaces an earlier one.
    CGetText::ParsePO(
        "\xEF\xBB\xBFmsgid \"\"\r\nmsgstr \"Language: de\\n\"\r\n"
        "msgid \"a\"\r\nmsgstr \"A1\"\r\nmsgid \"b\"\r\nmsgstr \"B\"\r\n"
        "msgid \"a\"\nmsgstr \"A2\"\n"
        "msgid \"quote\"\nmsgstr \"x\\\" \"\"y\"\n"
        "msgid \"cut off\"\n",
        c);
    EXPECT_EQ(c[u"~"], u"Language: de\n");
    EXPECT_EQ(c[u"a"], u"A2");
    EXPECT_EQ(c[u"b"], u"B");
    EXPECT_EQ(c[u"quote"], u"x\" \"\"y");  // up to the line's last quote
    EXPECT_EQ(c.count(u"cut off"), 0u);

    // A line longer than any read buffer stays one line.
    const std::string longText(3000, 'x');
    CGetText::TCatalogue l;
    CGetText::ParsePO("msgid \"long\"\nmsgstr \"" + longText + "\"\n", l);
    EXPECT_EQ(l[u"long"].size(), 3000u);
}

TEST_F(Translation, AttachingADomainAgainReplacesIt) {
    AttachTranslationFile(u"storage", Write("one.po", "msgid \"a\"\nmsgstr \"1\"\n\nmsgid \"b\"\nmsgstr \"2\"\n"));
    AttachTranslationFile(u"storage", Write("two.po", "msgid \"a\"\nmsgstr \"3\"\n"));
    EXPECT_EQ(ugettext(u"storage", u"a"), u"3");
    EXPECT_EQ(ugettext(u"storage", u"b"), u"b");
    // The default catalogue adds to what it holds.
    AttachTranslationFile(Write("d1.po", "msgid \"a\"\nmsgstr \"x\"\n"));
    AttachTranslationFile(Write("d2.po", "msgid \"b\"\nmsgstr \"y\"\n"));
    EXPECT_EQ(ugettext(u"a"), u"x");
    EXPECT_EQ(ugettext(u"b"), u"y");
    // A missing file leaves the domain with an empty catalogue.
    EXPECT_TRUE(AttachTranslationFile(u"storage", u"/no/such/file.po"));
    EXPECT_EQ(ugettext(u"storage", u"a"), u"a");
    FreeTranslations();
    EXPECT_EQ(ugettext(u"a"), u"a");
}

TEST_F(Translation, StringResources) {
    static const int module = 0;
    RegisterStringResources(&module, u"/opt/app/libfieldlink.so", {{12, u"Point exists"}});
    AttachTranslationFile(Write("d.po", "msgid \"Point exists\"\nmsgstr \"Punkt existiert\"\n"));
    EXPECT_EQ(GetTranslatedString(12, &module), u"Punkt existiert");
    EXPECT_EQ(GetTranslatedString(13, &module), u"String 13 not found in module /opt/app/libfieldlink.so.");
}

struct FakeWindow : ITranslatableWindow {
    FakeWindow(std::u16string cls, std::u16string text, std::uint32_t style = 0)
        : cls(std::move(cls)), text(std::move(text)), style(style) {}
    std::u16string GetText() const override { return text; }
    void SetText(const std::u16string& t) override {
        text = t;
        ++sets;
    }
    std::u16string GetClassName() const override { return cls; }
    std::uint32_t GetStyle() const override { return style; }
    std::vector<ITranslatableWindow*> GetChildren() const override { return children; }
    std::u16string cls, text;
    std::uint32_t style;
    int sets = 0;
    std::vector<ITranslatableWindow*> children;
};

TEST_F(Translation, WindowsKeepUserDataAndPictures) {
    AttachTranslationFile(u"storage", Write("w.po",
                                            "msgid \"Point\"\nmsgstr \"Punkt\"\n\n"
                                            "msgid \"Cancel\"\nmsgstr \"Abbrechen\"\n\n"
                                            "msgid \"Name:\"\nmsgstr \"Name:\"\n"));
    FakeWindow dialog(u"#32770", u"Point");
    FakeWindow button(u"Button", u"Cancel"), label(u"STATIC", u"Name:"), icon(u"static", u"Point", 3), edit(u"Edit", u"Point"),
        list(u"ListBox", u"Point"), grandchild(u"button", u"Cancel");
    button.children = {&grandchild};
    dialog.children = {&button, &label, &icon, &edit, &list};
    TranslateWnd(u"storage", &dialog);
    EXPECT_EQ(dialog.text, u"Punkt");
    EXPECT_EQ(button.text, u"Abbrechen");
    EXPECT_EQ(label.sets, 1) << "children get their text set, changed or not";
    EXPECT_EQ(icon.text, u"Point");
    EXPECT_EQ(edit.text, u"Point");
    EXPECT_EQ(list.text, u"Point");
    EXPECT_EQ(grandchild.text, u"Cancel") << "only direct children";
}

struct FakeMenu : ITranslatableMenu {
    struct Item {
        std::uint32_t id;
        std::u16string text;
        FakeMenu* sub = nullptr;
        int sets = 0;
    };
    std::vector<Item> items;
    int GetItemCount() const override { return int(items.size()); }
    std::uint32_t GetItemID(int p) const override { return items[p].id; }
    std::u16string GetItemText(int p) const override { return items[p].text; }
    void SetItemText(int p, const std::u16string& t) override {
        items[p].text = t;
        ++items[p].sets;
    }
    ITranslatableMenu* GetSubMenu(int p) override { return items[p].sub; }
};

TEST_F(Translation, MenusAndSubMenus) {
    AttachTranslationFile(Write("m.po",
                                "msgid \"&Open\"\nmsgstr \"&\xC3\x96\x66\x66nen\"\n\n"
                                "msgid \"&File\"\nmsgstr \"&Datei\"\n"));
    FakeMenu sub;
    sub.items = {{101, u"&Open"}, {0, u""}, {102, u"E&xit"}};
    FakeMenu bar;
    bar.items = {{0xFFFFFFFFu, u"&File", &sub}};
    TranslateMenu(&bar);
    EXPECT_EQ(bar.items[0].text, u"&Datei");
    EXPECT_EQ(sub.items[0].text, u"&\u00D6ffnen");
    EXPECT_EQ(sub.items[2].sets, 0) << "unchanged items are left alone";
    EXPECT_EQ(sub.items[1].sets, 0);
}

}  // namespace
