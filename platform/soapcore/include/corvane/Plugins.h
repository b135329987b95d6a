// Plug-ins of a SOAP context: attachment streaming (MTOM/MIME and DIME) from
// and to files, with progress, and WS-Addressing. Files are never held whole
// in memory; received attachments land in a staging folder under names of our
// own, keyed by a content id that must be a braced GUID.
#pragma once

#include "corvane/Service.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct soap;

namespace corvane::plugin {

class IPluginHolder {
public:
    virtual ~IPluginHolder() = default;
    virtual void RegisterPlugin(soap* context) = 0;
    virtual IPluginHolder* Clone() const = 0;
};

// A holder that registers its own plug-in and then the next holder's.
class ChainedPluginHolder : public IPluginHolder {
public:
    explicit ChainedPluginHolder(IPluginHolder* next) : next_(next) {}
    void RegisterPlugin(soap* context) override;

protected:
    virtual void RegisterOwn(soap* context) = 0;
    IPluginHolder* CloneNext() const { return next_ ? next_->Clone() : nullptr; }

private:
    std::unique_ptr<IPluginHolder> next_;
};

// Sending: each attachment is read from the file named by its data handle.
class ReadStreamPluginHolder : public ChainedPluginHolder {
public:
    ReadStreamPluginHolder(callback::ICallbackProgress* progress, IPluginHolder* parent)
        : ChainedPluginHolder(parent), progress_(progress) {}
    IPluginHolder* Clone() const override { return new ReadStreamPluginHolder(progress_, CloneNext()); }

protected:
    void RegisterOwn(soap* context) override;

private:
    callback::ICallbackProgress* progress_;
};

// Receiving: each attachment is written into the folder.
class WriteStreamPluginHolder : public ChainedPluginHolder {
public:
    WriteStreamPluginHolder(const char* folder, callback::ICallbackProgress* progress, IPluginHolder* parent)
        : ChainedPluginHolder(parent), folder_(folder ? folder : ""), progress_(progress) {}
    IPluginHolder* Clone() const override { return new WriteStreamPluginHolder(folder_.c_str(), progress_, CloneNext()); }

protected:
    void RegisterOwn(soap* context) override;

private:
    std::string folder_;
    callback::ICallbackProgress* progress_;
};

// Both directions without progress: what a server's connection carries.
class IOStreamPluginHolder : public ChainedPluginHolder {
public:
    IOStreamPluginHolder(const char* folder, IPluginHolder* next) : ChainedPluginHolder(next), folder_(folder ? folder : "") {}
    IPluginHolder* Clone() const override { return new IOStreamPluginHolder(folder_.c_str(), CloneNext()); }

protected:
    void RegisterOwn(soap* context) override;

private:
    std::string folder_;
};

class WSAPluginHolder : public ChainedPluginHolder {
public:
    explicit WSAPluginHolder(IPluginHolder* next) : ChainedPluginHolder(next) {}
    IPluginHolder* Clone() const override { return new WSAPluginHolder(CloneNext()); }

protected:
    void RegisterOwn(soap* context) override;
};

}  // namespace corvane::plugin

struct soap_plugin;

namespace DuzoVEVU::Plugin {

namespace Reader {

// The size of a file, -1 when it cannot be read.
std::int64_t FileSize(const char* path);

// Supplies the bytes of outgoing attachments.
class IStreamReader {
public:
    virtual ~IStreamReader() = default;
    // A stream for the attachment's data handle (null when it cannot be read).
    virtual void* Open(void* handle, const char* id, const char* type, const char* options) = 0;
    virtual std::size_t Read(void* stream, char* buffer, std::size_t size) = 0;
    virtual void Close(void* stream) = 0;
    // errno of the last failure, 0 when none.
    virtual int GetLastError() const = 0;
};

// Reads each attachment from the file its data handle names (a path text),
// refusing files of 2 GiB or more, with progress.
class FileStreamReader : public IStreamReader {
public:
    explicit FileStreamReader(corvane::callback::ICallbackProgress* progress) : progress_(progress) {}
    void* Open(void* handle, const char* id, const char* type, const char* options) override;
    std::size_t Read(void* stream, char* buffer, std::size_t size) override;
    void Close(void* stream) override;
    int GetLastError() const override { return error_; }

private:
    corvane::callback::ICallbackProgress* progress_;
    int error_ = 0;
};

// The argument of plugin_create: a reader the caller owns and keeps alive
// while the context sends; methodType 0 streams MIME and DIME alike.
class ReaderMethodProxy {
public:
    ReaderMethodProxy(IStreamReader* reader, int methodType) : reader_(reader), methodType_(methodType) {}
    IStreamReader* Reader() const { return reader_; }
    int MethodType() const { return methodType_; }

private:
    IStreamReader* reader_;
    int methodType_;
};

// gSOAP plug-in creation (soap_register_plugin_arg) with a ReaderMethodProxy*.
int plugin_create(soap* context, soap_plugin* plugin, void* proxy);

}  // namespace Reader

namespace Writer {

class IStreamWriter {
public:
    virtual ~IStreamWriter() = default;
};

// True for a name that stays inside its folder: not empty, no '/' or '\',
// no "..", not ".", no control characters.
bool IsPlainFileName(std::string_view name);

// What content ids a writer accepts: braced GUIDs (the exchange services'
// own ids) or any plain file name (ids chosen by an outside service).
enum class IdRule { BracedGuid, PlainName };

// A completely received attachment handed over by the writer: its staged
// file, byte count and MD5 digest (32 lower-case hex digits; empty when the
// writer was made without digests).
struct StagedFile {
    std::string path;
    std::int64_t size = 0;
    std::string md5;
};

// Receives attachments of one context into its folder. Each is staged under a
// fresh name; the owner takes a complete one by its content id, and whatever
// is not taken is removed when the writer ends. With `digest` each file's MD5
// is computed as it arrives and its disk writes start block by block (such a
// file is checked and synced by its taker).
class FileStreamWriter : public IStreamWriter {
public:
    FileStreamWriter(const char* folder, corvane::callback::ICallbackProgress* progress, IdRule rule = IdRule::BracedGuid,
                     bool digest = true);
    ~FileStreamWriter() override;

    // Null when the writer has no folder.
    const char* GetFolder() const { return folder_.empty() ? nullptr : folder_.c_str(); }
    void SetFolder(const char* folder) { folder_ = folder ? folder : ""; }

    // The staged file of a completely received attachment, handed over to the
    // caller (who moves or removes it); "" when there is none.
    std::string TakeStaged(const char* contentId);
    // The same with the file's size and digest; false when there is none.
    bool TakeStaged(const char* contentId, StagedFile& file);
    // Content ids of the attachments received so far, in arrival order.
    std::vector<std::string> ReceivedIds() const { return order_; }
    // Removes every staged file not taken.
    void DiscardAll();

    // Streaming callbacks (used by the plug-in).
    void* Open(soap* context, const char* id);
    int Write(soap* context, void* handle, const char* buffer, std::size_t size);
    // The MIME write callback: stores gSOAP's chunk, then takes the rest of
    // the part's body straight from the receive buffer.
    int WriteMime(soap* context, void* handle, const char* buffer, std::size_t size);
    void Close(soap* context, void* handle);

private:
    struct Digest;
    struct Staged {
        Staged();
        ~Staged();
        std::string path;
        int fd = -1;
        std::int64_t size = 0;
        bool complete = false;
        std::int64_t bodyStart = 0;  // where the body began in the received stream
        std::vector<char> pending;   // written in blocks
        std::unique_ptr<Digest> digest;
    };
    static bool Flush(Staged& staged);
    Staged* Find(void* handle);
    int TakeBody(soap* context, Staged& staged);
    std::string folder_;
    corvane::callback::ICallbackProgress* progress_;
    IdRule rule_;
    bool digest_;
    std::map<std::string, Staged> staged_;
    std::set<const void*> handles_;  // of the entries in staged_
    std::vector<std::string> order_;
};

// The argument of plugin_create: a writer the caller owns; mode 0 receives
// MIME and DIME alike.
class WriterMethodProxy {
public:
    WriterMethodProxy(IStreamWriter* writer, int mode) : writer_(writer), mode_(mode) {}
    IStreamWriter* Writer() const { return writer_; }
    int Mode() const { return mode_; }

private:
    IStreamWriter* writer_;
    int mode_;
};

// gSOAP plug-in creation with a WriterMethodProxy* (whose writer must be a FileStreamWriter).
int plugin_create(soap* context, soap_plugin* plugin, void* proxy);

// The context's stream writer, or null.
IStreamWriter* get_stream(soap* context);

}  // namespace Writer
}  // namespace DuzoVEVU::Plugin

namespace WindowsSocket {
// Applies the runtime's connect, send and receive time-outs to the context
// (and to its copies); takes no argument.
int plugin_create(soap* context, soap_plugin* plugin, void* unused);
}  // namespace WindowsSocket
