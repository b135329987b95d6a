// The records of received WS-Discovery messages and the collection through
// which the matches of one ProbeMatches message are handed to subscribers.
// Records point into the message being served: valid only while the
// notification that carries them runs.
#pragma once

#include "corvane/LibraryHelpers.h"

#include <cstdint>
#include <vector>

namespace corvane::discovery::client {

struct HBMessage {
    const char* EndpointReference = nullptr;
    const char* Types = nullptr;
    const char* Scopes = nullptr;
    const char* XAddrs = nullptr;
};

struct PRMatchMessage {
    const char* EndpointReference = nullptr;
    const char* Types = nullptr;
    const char* Scopes = nullptr;  // null when the match carries no Scopes element
    const char* XAddrs = nullptr;
    std::uint32_t MetadataVersion = 0;
};

}  // namespace corvane::discovery::client

namespace library_helpers {

template <typename T>
class ICollectionIterator {
public:
    // Deletes the whole collection the iterator belongs to.
    virtual ~ICollectionIterator() = default;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual const T* Current() const = 0;
    virtual bool IsDone() const = 0;
};

template <typename T>
class ICollectionHolder {
public:
    virtual ~ICollectionHolder() = 0;
    virtual void Add(const T& item) = 0;
    virtual void Clear() = 0;
    virtual bool IsEmpty() const = 0;
    virtual ICollectionHolder* Clone() const = 0;
    virtual ICollectionIterator<T>* GetIterator() = 0;
};
template <typename T>
ICollectionHolder<T>::~ICollectionHolder() = default;

// One object behind both faces; Current and Next only while IsDone is false.
template <typename T>
class Collection : public ParentDeleter<ICollectionHolder<T>>, public ICollectionIterator<T> {
public:
    Collection() = default;
    ~Collection() override = default;

    void Add(const T& item) override { items_.push_back(item); }
    void Clear() override {
        items_.clear();
        position_ = kEnd;
    }
    bool IsEmpty() const override { return items_.empty(); }
    ICollectionHolder<T>* Clone() const override {
        auto* copy = new Collection;
        copy->items_ = items_;
        copy->position_ = kEnd;
        return copy;
    }
    ICollectionIterator<T>* GetIterator() override { return this; }

    void First() override { position_ = 0; }
    void Next() override {
        if (position_ < items_.size()) ++position_;
    }
    const T* Current() const override { return position_ < items_.size() ? &items_[position_] : nullptr; }
    bool IsDone() const override { return position_ >= items_.size(); }

    static void operator delete(void* pointer) { ::operator delete(pointer); }
    static void operator delete(void* pointer, std::size_t) { ::operator delete(pointer); }

private:
    static constexpr std::size_t kEnd = static_cast<std::size_t>(-1);
    std::vector<T> items_;
    std::size_t position_ = kEnd;
};

}  // namespace library_helpers
