// Attachment streaming on gSOAP's MIME and DIME callbacks.
#include "MimeScan.h"
#include "corvane/Guid.h"
#include "corvane/Plugins.h"
#include "corvane/Settings.h"

#include <stdsoap2.h>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using corvane::callback::ICallbackProgress;
namespace R = DuzoVEVU::Plugin::Reader;
namespace W = DuzoVEVU::Plugin::Writer;

namespace {

const char kReaderId[] = "corvane-stream-reader";
const char kWriterId[] = "corvane-stream-writer";

// Files are read and written in blocks of this size, whatever gSOAP asks for.
constexpr std::size_t kBlockBytes = 1 << 20;

unsigned int Saturate(std::int64_t value) {
    return value > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<unsigned int>(std::max<std::int64_t>(value, 0));
}

// ---- sending ---------------------------------------------------------------

// Plug-in data of both directions: the object that does the work, owned when
// the plug-in made it, borrowed from a method proxy otherwise.
template <typename T>
struct Held {
    T* object = nullptr;
    bool owned = false;
};

using ReaderData = Held<R::IStreamReader>;

ReaderData* FindReader(soap* context) { return static_cast<ReaderData*>(soap_lookup_plugin(context, kReaderId)); }

void* ReadOpen(soap* context, void* handle, const char* id, const char* type, const char* options) {
    ReaderData* data = FindReader(context);
    void* stream = data ? data->object->Open(handle, id, type, options) : nullptr;
    if (!stream) soap_set_sender_error(context, "Attachment file cannot be sent", static_cast<const char*>(handle), SOAP_EOF);
    return stream;
}

std::size_t ReadChunk(soap* context, void* stream, char* buffer, std::size_t size) {
    ReaderData* data = FindReader(context);
    return data ? data->object->Read(stream, buffer, size) : 0;
}

void ReadClose(soap* context, void* stream) {
    if (ReaderData* data = FindReader(context)) data->object->Close(stream);
}

void InstallReader(soap* context) {
    context->fmimereadopen = ReadOpen;
    context->fmimeread = ReadChunk;
    context->fmimereadclose = ReadClose;
    context->fdimereadopen = ReadOpen;
    context->fdimeread = ReadChunk;
    context->fdimereadclose = ReadClose;
}

template <typename Data>
void DeleteHeld(soap*, soap_plugin* p) {
    auto* data = static_cast<Data*>(p->data);
    if (data->owned) delete data->object;
    delete data;
}

// A copied context (a server's connection) borrows nothing: it gets a fresh
// object of the same settings.
int ReaderCopy(soap*, soap_plugin* dst, soap_plugin*) {
    dst->data = new ReaderData{new R::FileStreamReader(nullptr), true};
    return SOAP_OK;
}

int InstallReaderPlugin(soap* context, soap_plugin* p, ReaderData* data) {
    p->id = kReaderId;
    p->data = data;
    p->fcopy = ReaderCopy;
    p->fdelete = DeleteHeld<ReaderData>;
    InstallReader(context);
    return SOAP_OK;
}

int ReaderCreate(soap* context, soap_plugin* p, void* arg) {
    return InstallReaderPlugin(context, p, new ReaderData{new R::FileStreamReader(static_cast<ICallbackProgress*>(arg)), true});
}

// ---- receiving -------------------------------------------------------------

struct WriterArg {
    const char* folder;
    ICallbackProgress* progress;
};

using WriterData = Held<W::FileStreamWriter>;

W::FileStreamWriter* FindWriter(soap* context) {
    auto* data = static_cast<WriterData*>(soap_lookup_plugin(context, kWriterId));
    return data ? data->object : nullptr;
}

void* OpenOnWriter(soap* context, const char* id) {
    W::FileStreamWriter* writer = FindWriter(context);
    if (!writer) {
        context->error = SOAP_EOF;
        return nullptr;
    }
    return writer->Open(context, id);
}

void* WriteOpen(soap* context, void*, const char* id, const char*, const char*, enum soap_mime_encoding) {
    return OpenOnWriter(context, id);
}

void* DimeWriteOpen(soap* context, const char* id, const char*, const char*) { return OpenOnWriter(context, id); }

int WriteChunk(soap* context, void* handle, const char* buffer, std::size_t size) {
    W::FileStreamWriter* writer = FindWriter(context);
    return writer ? writer->Write(context, handle, buffer, size) : SOAP_EOF;
}

int WriteMimeChunk(soap* context, void* handle, const char* buffer, std::size_t size) {
    W::FileStreamWriter* writer = FindWriter(context);
    return writer ? writer->WriteMime(context, handle, buffer, size) : SOAP_EOF;
}

void WriteClose(soap* context, void* handle) {
    if (W::FileStreamWriter* writer = FindWriter(context)) writer->Close(context, handle);
}

void InstallWriter(soap* context) {
    context->fmimewriteopen = WriteOpen;
    context->fmimewrite = WriteMimeChunk;
    context->fmimewriteclose = WriteClose;
    context->fdimewriteopen = DimeWriteOpen;
    context->fdimewrite = WriteChunk;
    context->fdimewriteclose = WriteClose;
}

// The writers the plug-in makes itself serve the exchange services, which
// check no digest: their files are not hashed.
WriterData* NewOwnWriter(const char* folder, ICallbackProgress* progress) {
    return new WriterData{new W::FileStreamWriter(folder, progress, W::IdRule::BracedGuid, false), true};
}

int WriterCopy(soap*, soap_plugin* dst, soap_plugin* src) {
    dst->data = NewOwnWriter(static_cast<WriterData*>(src->data)->object->GetFolder(), nullptr);
    return SOAP_OK;
}

int InstallWriterPlugin(soap* context, soap_plugin* p, WriterData* data) {
    p->id = kWriterId;
    p->data = data;
    p->fcopy = WriterCopy;
    p->fdelete = DeleteHeld<WriterData>;
    InstallWriter(context);
    return SOAP_OK;
}

int WriterCreate(soap* context, soap_plugin* p, void* arg) {
    auto* a = static_cast<WriterArg*>(arg);
    return InstallWriterPlugin(context, p, NewOwnWriter(a->folder, a->progress));
}

int ApplyTimeouts(soap* context, soap_plugin* p) {
    p->id = "corvane-socket";
    p->data = nullptr;
    p->fcopy = [](soap* copy, soap_plugin* dst, soap_plugin*) {
        dst->data = nullptr;
        corvane::settings::ApplySettings(copy);
        return SOAP_OK;
    };
    p->fdelete = [](soap*, soap_plugin*) {};
    corvane::settings::ApplySettings(context);
    return SOAP_OK;
}

// Content ids arrive as "<id>" or "cid:id" depending on where gSOAP read them.
std::string BareId(const char* id) {
    std::string text = id ? id : "";
    if (text.rfind("cid:", 0) == 0) text.erase(0, 4);
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>') text = text.substr(1, text.size() - 2);
    return text;
}

// Where the unread bytes of the receive buffer begin in the received stream.
std::int64_t StreamOffset(const soap* context) {
    return static_cast<std::int64_t>(context->count) - static_cast<std::int64_t>(context->buflen - context->bufidx) -
           (context->ahead ? 1 : 0);
}

}  // namespace

namespace corvane::plugin::mime {

BodyScan ScanBody(const char* data, std::size_t size, std::string_view delimiter) {
    if (delimiter.empty() || size == 0) return {size, false};
    if (const void* at = ::memmem(data, size, delimiter.data(), delimiter.size()))
        return {static_cast<std::size_t>(static_cast<const char*>(at) - data), true};
    // No whole delimiter: it may still begin within the last bytes.
    const char* end = data + size;
    const char* r = data + (size >= delimiter.size() ? size - delimiter.size() + 1 : 0);
    while (r < end && (r = static_cast<const char*>(std::memchr(r, delimiter[0], end - r)))) {
        if (std::memcmp(r, delimiter.data(), end - r) == 0) return {static_cast<std::size_t>(r - data), false};
        ++r;
    }
    return {size, false};
}

}  // namespace corvane::plugin::mime

namespace corvane::plugin {

void RegisterReadStream(soap* context, callback::ICallbackProgress* progress) {
    soap_register_plugin_arg(context, ReaderCreate, progress);
}

void RegisterWriteStream(soap* context, const char* folder, callback::ICallbackProgress* progress) {
    WriterArg arg{folder, progress};
    soap_register_plugin_arg(context, WriterCreate, &arg);
}

}  // namespace corvane::plugin

namespace DuzoVEVU::Plugin {

namespace Reader {

std::int64_t FileSize(const char* path) {
    struct stat st {};
    if (!path || ::stat(path, &st) != 0) return -1;
    return st.st_size;
}

namespace {
// gSOAP asks for a few kilobytes at a time; the file is read in large blocks.
struct ReadState {
    int fd = -1;
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::vector<char> block;
    std::size_t at = 0;
    std::size_t filled = 0;
};
}  // namespace

void* FileStreamReader::Open(void* handle, const char*, const char*, const char*) {
    const char* path = static_cast<const char*>(handle);
    if (!path) return error_ = EINVAL, nullptr;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > corvane::settings::kMaxAttachmentBytes) {
        error_ = fd < 0 ? errno : EFBIG;
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    auto* state = new ReadState{fd, 0, st.st_size, std::vector<char>(kBlockBytes), 0, 0};
    if (progress_) progress_->OnStart(Saturate(state->total));
    return state;
}

std::size_t FileStreamReader::Read(void* stream, char* buffer, std::size_t size) {
    auto* state = static_cast<ReadState*>(stream);
    if (state->at == state->filled) {
        ssize_t n;
        do n = ::read(state->fd, state->block.data(), state->block.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) error_ = errno;
        if (n <= 0) return 0;
        state->at = 0;
        state->filled = static_cast<std::size_t>(n);
    }
    std::size_t n = std::min(size, state->filled - state->at);
    std::memcpy(buffer, state->block.data() + state->at, n);
    state->at += n;
    state->done += static_cast<std::int64_t>(n);
    if (progress_) {
        unsigned int done = Saturate(state->done), total = Saturate(state->total);
        progress_->OnProgress(done, total);
    }
    return static_cast<std::size_t>(n);
}

void FileStreamReader::Close(void* stream) {
    auto* state = static_cast<ReadState*>(stream);
    if (progress_) progress_->OnFinish(Saturate(state->done));
    ::close(state->fd);
    delete state;
}

int plugin_create(soap* context, soap_plugin* plugin, void* proxy) {
    auto* method = static_cast<ReaderMethodProxy*>(proxy);
    if (!method || !method->Reader()) return SOAP_PLUGIN_ERROR;
    return InstallReaderPlugin(context, plugin, new ReaderData{method->Reader(), false});
}

}  // namespace Reader

namespace Writer {

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name.size() > 255 || name.find("..") != std::string_view::npos) return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

// The running MD5 of one staged file. Large files are hashed block by block
// on a helper thread while the next blocks arrive, so the digest costs no
// time of its own; at most a few blocks wait for it.
struct FileStreamWriter::Digest {
    Digest() : context(EVP_MD_CTX_new()) {
        if (!context || EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1) throw std::bad_alloc();
    }
    ~Digest() {
        Stop();
        EVP_MD_CTX_free(context);
    }

    // Hashes the block, and hands back an emptied one for the next bytes.
    std::vector<char> Add(std::vector<char>&& block) {
        if (!worker.joinable() && block.size() < kBlockBytes) {
            EVP_DigestUpdate(context, block.data(), block.size());
            block.clear();
            return std::move(block);
        }
        std::unique_lock lock(mutex);
        if (!worker.joinable()) worker = std::thread([this] { Run(); });
        changed.wait(lock, [&] { return queue.size() < kQueuedBlocks; });
        queue.push_back(std::move(block));
        changed.notify_all();
        if (spare.empty()) return {};
        std::vector<char> reused = std::move(spare.back());
        spare.pop_back();
        return reused;
    }

    std::string Hex() {
        Stop();
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(context, bytes, &n);
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < n; ++i) {
            text += digits[bytes[i] >> 4];
            text += digits[bytes[i] & 15];
        }
        return text;
    }

private:
    static constexpr std::size_t kQueuedBlocks = 4;

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !queue.empty() || stopping; });
            if (queue.empty()) return;
            std::vector<char> block = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            EVP_DigestUpdate(context, block.data(), block.size());
            block.clear();
            lock.lock();
            spare.push_back(std::move(block));
            changed.notify_all();
        }
    }

    // Waits until every queued block is hashed.
    void Stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (worker.joinable()) worker.join();
    }

    EVP_MD_CTX* context;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<char>> queue, spare;
    bool stopping = false;
};

FileStreamWriter::Staged::Staged() = default;
FileStreamWriter::Staged::~Staged() = default;

FileStreamWriter::FileStreamWriter(const char* folder, ICallbackProgress* progress, IdRule rule, bool digest)
    : folder_(folder ? folder : ""), progress_(progress), rule_(rule), digest_(digest) {}

FileStreamWriter::~FileStreamWriter() { DiscardAll(); }

void* FileStreamWriter::Open(soap* context, const char* rawId) {
    std::string id = BareId(rawId);
    const bool named = rule_ == IdRule::BracedGuid ? corvane::guid::IsBracedGuid(id) : IsPlainFileName(id);
    if (!named || staged_.count(id)) {
        soap_set_sender_error(context, "Attachment refused",
                              rule_ == IdRule::BracedGuid ? "the content id is not a new braced GUID"
                                                          : "the content id is not a new plain file name",
                              SOAP_EOF);
        return nullptr;
    }
    // The announced message length bounds what can follow.
    if (context->length > static_cast<ULONG64>(corvane::settings::kMaxAttachmentBytes) + (1u << 20)) {
        soap_set_sender_error(context, "Attachment refused", "the message is larger than 2 GiB", SOAP_EOF);
        return nullptr;
    }
    // Every part is a staged file: their number per message is bounded.
    if (order_.size() >= static_cast<std::size_t>(std::max(corvane::settings::GetLimits().maxParts, 1))) {
        soap_set_sender_error(context, "Attachment refused", "the message has too many attachments", SOAP_EOF);
        return nullptr;
    }
    if (folder_.empty()) {
        soap_set_receiver_error(context, "Attachment refused", "no staging folder", SOAP_EOF);
        return nullptr;
    }
    std::string pattern = folder_;
    if (pattern.back() != '/') pattern += '/';
    pattern += "mzstage-XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        soap_set_receiver_error(context, "Attachment refused", "the staging file cannot be created", SOAP_EOF);
        return nullptr;
    }
    Staged& s = staged_[id];
    order_.push_back(id);
    s.path = pattern;
    s.fd = fd;
    if (digest_) s.digest = std::make_unique<Digest>();
    s.bodyStart = StreamOffset(context);
    handles_.insert(&s);
    if (progress_) progress_->OnStart(Saturate(static_cast<std::int64_t>(context->length)));
    return &s;
}

// gSOAP also hands the callbacks parts of a malformed message that it never
// opened through them: only handles of our own staged files are used.
FileStreamWriter::Staged* FileStreamWriter::Find(void* handle) {
    return handles_.count(handle) ? static_cast<Staged*>(handle) : nullptr;
}

int FileStreamWriter::Write(soap* context, void* handle, const char* buffer, std::size_t size) {
    Staged* s = Find(handle);
    if (!s) {
        soap_set_sender_error(context, "Attachment refused", "the MIME parts are malformed", SOAP_MIME_ERROR);
        return context->error;
    }
    if (s->size + static_cast<std::int64_t>(size) > corvane::settings::kMaxAttachmentBytes) {
        soap_set_sender_error(context, "Attachment refused", "the attachment is larger than 2 GiB", SOAP_EOF);
        return context->error;
    }
    s->pending.insert(s->pending.end(), buffer, buffer + size);
    s->size += static_cast<std::int64_t>(size);
    if (s->pending.size() >= kBlockBytes && !Flush(*s)) {
        soap_set_receiver_error(context, "Attachment cannot be stored", std::strerror(errno), SOAP_EOF);
        return context->error;
    }
    if (progress_) {
        unsigned int done = Saturate(s->size), total = Saturate(static_cast<std::int64_t>(context->length));
        progress_->OnProgress(done, total);
    }
    return SOAP_OK;
}

int FileStreamWriter::WriteMime(soap* context, void* handle, const char* buffer, std::size_t size) {
    int result = Write(context, handle, buffer, size);
    return result == SOAP_OK ? TakeBody(context, *Find(handle)) : result;
}

// gSOAP reads a MIME body a byte at a time, looking for the delimiter after
// every CR. Between its chunks this takes the body a buffer at a time
// instead, and leaves gSOAP the delimiter, or any tail that may begin one,
// so the framing is still read by gSOAP alone. It starts only when every
// byte gSOAP has read of this body has been written: otherwise gSOAP holds
// bytes of a delimiter candidate itself.
int FileStreamWriter::TakeBody(soap* context, Staged& s) {
    if (!context->mime.boundary || context->ahead || (context->mode & SOAP_ENC_ZLIB) ||
        StreamOffset(context) - s.bodyStart != s.size)
        return SOAP_OK;
    std::string delimiter = "\r\n--";
    delimiter += context->mime.boundary;
    for (;;) {
        const char* data = context->buf + context->bufidx;
        std::size_t left = context->buflen - context->bufidx;
        corvane::plugin::mime::BodyScan scan = corvane::plugin::mime::ScanBody(data, left, delimiter);
        if (scan.body > 0) {
            if (int result = Write(context, &s, data, scan.body); result != SOAP_OK) return result;
            context->bufidx += scan.body;
        }
        if (scan.body < left) return SOAP_OK;
        if (soap_recv(context)) return context->error ? context->error : SOAP_EOF;
    }
}

void FileStreamWriter::Close(soap* context, void* handle) {
    Staged* s = Find(handle);
    if (!s) return;
    // gSOAP closes the stream also after an error; only a clean end counts.
    bool stored = s->fd >= 0 && Flush(*s);
    if (s->fd >= 0) ::close(s->fd);
    s->fd = -1;
    s->complete = stored && context->error == SOAP_OK;
    if (progress_) progress_->OnFinish(Saturate(s->size));
}

bool FileStreamWriter::Flush(Staged& s) {
    const char* data = s.pending.data();
    std::size_t left = s.pending.size();
    const off_t start = static_cast<off_t>(s.size - static_cast<std::int64_t>(left));
    while (left > 0) {
        ssize_t n = ::write(s.fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (s.digest) {
        // A checked file is synced by its taker before it takes its name:
        // the disk writes start block by block as it arrives, so that sync
        // waits for the last blocks only. A hint; the sync reports failures.
        ::sync_file_range(s.fd, start, static_cast<off_t>(s.pending.size()), SYNC_FILE_RANGE_WRITE);
        s.pending = s.digest->Add(std::move(s.pending));
    } else {
        s.pending.clear();
    }
    return true;
}

std::string FileStreamWriter::TakeStaged(const char* contentId) {
    StagedFile file;
    return TakeStaged(contentId, file) ? file.path : std::string();
}

bool FileStreamWriter::TakeStaged(const char* contentId, StagedFile& file) {
    auto it = staged_.find(BareId(contentId));
    if (it == staged_.end() || !it->second.complete || it->second.fd >= 0) return false;
    file.path = it->second.path;
    file.size = it->second.size;
    file.md5 = it->second.digest ? it->second.digest->Hex() : std::string();
    handles_.erase(&it->second);
    staged_.erase(it);
    return true;
}

void FileStreamWriter::DiscardAll() {
    for (auto& [id, s] : staged_) {
        if (s.fd >= 0) ::close(s.fd);
        ::unlink(s.path.c_str());
    }
    staged_.clear();
    handles_.clear();
}

IStreamWriter* get_stream(soap* context) { return context ? FindWriter(context) : nullptr; }

int plugin_create(soap* context, soap_plugin* plugin, void* proxy) {
    auto* method = static_cast<WriterMethodProxy*>(proxy);
    auto* writer = method ? dynamic_cast<FileStreamWriter*>(method->Writer()) : nullptr;
    if (!writer) return SOAP_PLUGIN_ERROR;
    return InstallWriterPlugin(context, plugin, new WriterData{writer, false});
}

}  // namespace Writer
}  // namespace DuzoVEVU::Plugin

int WindowsSocket::plugin_create(soap* context, soap_plugin* plugin, void*) { return ApplyTimeouts(context, plugin); }
