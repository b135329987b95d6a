// The map style of a layer or feature code: visibility, point sign with its
// colour and size, label kinds and label font; one row of tab_Representations.
#pragma once

#include <cstdint>
#include <string>

// A value with a mark that tells whether it was set since construction.
template <class T>
class TProperty {
public:
    TProperty() = default;
    explicit TProperty(T v) : value_(std::move(v)) {}
    TProperty& operator=(const T& v) {
        Set(v);
        return *this;
    }
    void Set(const T& v) {
        value_ = v;
        changed_ = true;
    }
    const T& Get() const { return value_; }
    operator const T&() const { return value_; }
    bool IsChanged() const { return changed_; }
    void ResetChanged() { changed_ = false; }

private:
    T value_{};
    bool changed_ = false;
};

class TMapLayerSettings {
public:
    TMapLayerSettings() = default;
    TMapLayerSettings(const TMapLayerSettings&) = default;  // values and marks as they are
    // Assignment copies every value and marks all of them changed.
    TMapLayerSettings& operator=(const TMapLayerSettings& o) {
        if (this == &o) return *this;
        id = o.id;
        name = o.name;
        layer.Set(o.layer.Get());
        visible.Set(o.visible.Get());
        titletype.Set(o.titletype.Get());
        titletype2.Set(o.titletype2.Get());
        sign.Set(o.sign.Get());
        font.Set(o.font.Get());
        signsize.Set(o.signsize.Get());
        fontsize.Set(o.fontsize.Get());
        signcolor.Set(o.signcolor.Get());
        fontcolor.Set(o.fontcolor.Get());
        return *this;
    }

    int32_t id = 0;
    std::u16string name;
    TProperty<int32_t> layer{-1};
    TProperty<int32_t> visible{1};
    TProperty<int32_t> titletype{1};
    TProperty<int32_t> titletype2{0};
    TProperty<std::u16string> sign{u"C"};
    TProperty<std::u16string> font{};
    TProperty<int32_t> signsize{2};
    TProperty<int32_t> fontsize{2};
    TProperty<uint32_t> signcolor{65280};
    TProperty<uint32_t> fontcolor{0};
};
