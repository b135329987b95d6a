// Translation of the field libraries' texts through gettext-style PO
// catalogues: the English text is the message id; each library names its
// catalogue by a text domain. Without a catalogue every text stays English.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace CGetText {

// One catalogue: message id to its translation; the PO header is kept under "~".
using TCatalogue = std::unordered_map<std::u16string, std::u16string>;

struct TTranslateFile {
    std::u16string domain;
    TCatalogue catalogue;
};

using CTranslateFileArrayPtr = std::vector<std::unique_ptr<TTranslateFile>>;

// Reads a PO file into the catalogue, adding to what it holds (a later entry
// with the same id replaces the earlier one). False when the file cannot be read.
bool ReadPOFile(const std::u16string& fileName, TCatalogue& catalogue);
// The same from the file's bytes.
void ParsePO(std::string_view bytes, TCatalogue& catalogue);

}  // namespace CGetText

// The store is created by the first attach and kept until FreeTranslations.
// Both attach forms return true, also when the file cannot be read (the
// catalogue is then empty).
bool AttachTranslationFile(const std::u16string& domain, const std::u16string& fileName);
bool AttachTranslationFile(const std::u16string& fileName);
bool FreeTranslations();

// The translation, or the id itself when there is none (or it is empty).
std::u16string ugettext(const std::u16string& domain, const std::u16string& id);
std::u16string ugettext(const std::u16string& id);

// "<none>" in the domain "baseutil".
std::u16string TAG_NONE();

// Numbered string resources of a module, in place of the executable's
// resource table: the host registers each module's strings and file name.
void RegisterStringResources(const void* module, const std::u16string& moduleFileName,
                             std::map<unsigned, std::u16string> strings);
// The numbered string translated through the default catalogue, or
// "String %d not found in module %s." with the number and the module's name.
std::u16string GetTranslatedString(unsigned number, const void* module);

// A window whose caption and child captions can be translated in place.
class ITranslatableWindow {
public:
    virtual ~ITranslatableWindow() = default;
    virtual std::u16string GetText() const = 0;
    virtual void SetText(const std::u16string& text) = 0;
    // Window class: "button", "static", "edit", "combobox", "listbox", or another.
    virtual std::u16string GetClassName() const = 0;
    // Style bits; for "static" the low bits 3 (icon) and 14 (bitmap) mark pictures.
    virtual std::uint32_t GetStyle() const = 0;
    virtual std::vector<ITranslatableWindow*> GetChildren() const = 0;
};

class ITranslatableMenu {
public:
    virtual ~ITranslatableMenu() = default;
    virtual int GetItemCount() const = 0;
    // 0 for separators; all ones for an item that opens a sub-menu.
    virtual std::uint32_t GetItemID(int position) const = 0;
    virtual std::u16string GetItemText(int position) const = 0;
    virtual void SetItemText(int position, const std::u16string& text) = 0;
    virtual ITranslatableMenu* GetSubMenu(int position) = 0;
};

void TranslateWnd(ITranslatableWindow* window);
void TranslateWnd(const std::u16string& domain, ITranslatableWindow* window);
void TranslateMenu(ITranslatableMenu* menu);
