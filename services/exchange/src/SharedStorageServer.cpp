// Shared-storage server: the nine operations on the files under the root
// folder the host set; every request path is confined to that root.
#include "Descriptors.h"
#include "SharedStorageService.h"
#include "corvane/Guid.h"
#include "corvane/Plugins.h"
#include "corvane/ServeFrame.h"
#include "corvane/Settings.h"

#include "cppSharedStorageNSSharedStorageBindingService.h"

#include <Poco/Path.h>

namespace fs = std::filesystem;

namespace corvane::shared_storage::server {

namespace ns = cppSharedStorageNS;

namespace {

// Requests from a peer are turned into file operations inside one root folder. Serve creates a
// SharedStorageServiceImpl for the context, whose dispatch picks the operation. An operation
// usually resolves its paths through Resolve, notifies the host's event with a request object, and
// acts only if no handler canceled it; the existence test raises no event, and a listing is filled
// in by the handler instead of being read from disk. Failures are mostly reported as a status with
// Code -1 in a normal reply. Until SetRootFolder succeeds, Resolve refuses every path.
const char kOutside[] = "Path outside the shared folder";
const char kNoRequest[] = "Request element missing";
const char kNotAFile[] = "the target is not a file name";

// Every request can be canceled; a null or empty reason still cancels.
class Reason {
public:
    // The stored text doubles as the canceled flag, so it must not be empty: Cancel("") stores
    // "Cancel request", and IsCanceled then returns true.
    void Cancel(const char* reason) { reason_ = reason && *reason ? reason : "Cancel request"; }
    bool IsCanceled() const { return !reason_.empty(); }
    const std::string& Text() const { return reason_; }

private:
    std::string reason_;
};

// The pointer borrows the string's buffer, so it is valid only while the request object that owns
// the string exists.
const char* NullWhenEmpty(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// Carries one listing to the handlers and their items back. The path is the resolved one on this
// machine, not the text the peer sent. The object sits on the operation's stack, so a handler must
// not keep it or its pointers.
class FileListRequest : public IFileListRequest {
public:
    FileListRequest(std::string path, std::string mask) : path_(std::move(path)), mask_(std::move(mask)) {}
    void Cancel(const char* reason) override { reason_.Cancel(reason); }
    bool IsCanceled() const override { return reason_.IsCanceled(); }
    const char* GetFilePath() const override { return NullWhenEmpty(path_); }
    const char* GetFileMask() const override { return NullWhenEmpty(mask_); }
    // Handlers fill this vector in place; the operation reads it after Notify returns.
    FileItemVector* GetFileItems() override { return &items_; }

private:
    std::string path_, mask_;
    Reason reason_;
    FileItemVector items_;
};

// Shared by upload, download and the operations run through Manage. Unlike the listing request it
// exposes its cancel text, which goes into the reply.
class FileManageRequest : public IFileManageRequest {
public:
    explicit FileManageRequest(std::string path) : path_(std::move(path)) {}
    void Cancel(const char* reason) override { reason_.Cancel(reason); }
    bool IsCanceled() const override { return reason_.IsCanceled(); }
    const char* GetFilePath() const override { return NullWhenEmpty(path_); }
    const std::string& ReasonText() const { return reason_.Text(); }

private:
    std::string path_;
    Reason reason_;
};

// Both paths have passed Resolve before this object is made, so a handler sees the real source and
// target and can veto the pair.
class FileExchangeRequest : public IFileExchangeRequest {
public:
    FileExchangeRequest(std::string source, std::string destination)
        : source_(std::move(source)), destination_(std::move(destination)) {}
    void Cancel(const char* reason) override { reason_.Cancel(reason); }
    bool IsCanceled() const override { return reason_.IsCanceled(); }
    const char* GetSourcePath() const override { return source_.c_str(); }
    const char* GetDestinationPath() const override { return destination_.c_str(); }
    const std::string& ReasonText() const { return reason_.Text(); }

private:
    std::string source_, destination_;
    Reason reason_;
};

// The message is taken by value, so a caller may build it from status.Message itself: the joined
// string is complete before the old one is overwritten.
void SetStatus(ns::xSharedStorageNS__xStatusType& status, int code, std::string message) {
    status.Code = code;
    status.Message = std::move(message);
}

// A failure: Code -1 and the suffix joined to the message; the answer is still sent.
int Refuse(ns::xSharedStorageNS__xStatusType& status, const std::string& suffix) {
    SetStatus(status, -1, status.Message + suffix);
    return SOAP_OK;
}

// Serves one context. For its lifetime it points the context's attachment writer at the service's
// staging folder, so it must exist before dispatch starts reading the request.
class SharedStorageServiceImpl : ns::SharedStorageBindingService {
public:
    SharedStorageServiceImpl(struct soap* context, SharedStorageService& service)
        : ns::SharedStorageBindingService(context), service_(service) {
        // The result is null when the context has no writer of this type. Other operations still
        // work then, but an upload finds no staged file and is refused.
        writer_ = dynamic_cast<DuzoVEVU::Plugin::Writer::FileStreamWriter*>(DuzoVEVU::Plugin::Writer::get_stream(context));
        if (writer_) {
            // The old folder is copied, not just pointed to, because SetFolder follows at once.
            // The flag records that there was one, which an empty string could not show.
            if (const char* folder = writer_->GetFolder()) previous_ = folder, hadFolder_ = true;
            writer_->SetFolder(service_.Staging().c_str());
        }
    }
    ~SharedStorageServiceImpl() override {
        // Puts back what the constructor found, null included, so the context leaves as it came.
        if (writer_) writer_->SetFolder(hadFolder_ ? previous_.c_str() : nullptr);
    }
    // The generated base is inherited privately, so this is the way in for the code that serves
    // the context.
    int Dispatch() { return dispatch(); }

private:
    // This object is bound to one context and its writer, so no duplicate is offered.
    SharedStorageBindingService* copy() override { return nullptr; }

    // Runs a file operation; its failures become " failed. " and their text.
    template <typename Body>
    void Guarded(ns::xSharedStorageNS__xStatusType& status, Body&& body) {
        // The body throws before it sets a final status, so status.Message still holds the
        // operation's opening words: "Delete folder" becomes "Delete folder failed. " plus the
        // cause. filesystem_error derives from std::exception and has to be caught first.
        try {
            body();
        } catch (const fs::filesystem_error& e) {
            // The peer learns why, never where on the server.
            service_.SetLastError(e.what(), false);
            SetStatus(status, -1, status.Message + " failed. " + e.code().message());
        } catch (const std::exception& e) {
            service_.SetLastError(e.what(), false);
            SetStatus(status, -1, status.Message + " failed. " + e.what());
        } catch (...) {
            SetStatus(status, -1, status.Message + " failed. " + errors::UNKNOWN_ERROR);
        }
    }

    int FileList(ns::xSharedStorageNS__xFileListParamType* request,
                 ns::xSharedStorageNS__xFileLisResponseType& response) override {
        // An absent list travels as a nil element.
        soap_set_omode(soap, SOAP_XML_NIL);
        // Allocated in the soap context, like the list and its items below, so they outlive this
        // method until the reply is written and are released with the context.
        response.Status = ns::soap_new_xSharedStorageNS__xStatusType(soap);
        fs::path entry;
        if (!request) {
            SetStatus(*response.Status, -1, std::string("FileList failed. ") + kNoRequest);
            return SOAP_OK;
        }
        if (!service_.Resolve(request->FilePath, entry)) {
            SetStatus(*response.Status, -1, std::string("FileList failed. ") + kOutside);
            return SOAP_OK;
        }
        FileListRequest event(entry.string(), request->FileMask);
        // The handler supplies the items; nothing here reads the folder or applies the mask.
        service_.fileList_.Notify(&event);
        if (event.IsCanceled()) {
            SetStatus(*response.Status, -1, "FileList canceled request");
            return SOAP_OK;
        }
        SetStatus(*response.Status, 0, "");
        try {
            const FileItemVector& items = *event.GetFileItems();
            // An empty result leaves the list pointer unset, and the client reads that together
            // with Code 0 as success without items.
            if (!items.empty()) {
                response.FileList = ns::soap_new_xSharedStorageNS__xFileListType(soap);
                for (const auto& item : items) {
                    // The extended type is stored through a base pointer, which lets the client
                    // recover the folder flag and size with its dynamic_cast.
                    auto* out = ns::soap_new_xSharedStorageNS__xFileItemExtType(soap);
                    out->FileName = item.FileName;
                    out->FilePath = item.FilePath;
                    out->IsFolder = item.IsFolder;
                    out->FileSize = item.FileSize;
                    response.FileList->FileItems.push_back(out);
                }
            }
        } catch (const std::exception& e) {
            service_.SetLastError(e.what(), false);
        } catch (...) {
        }
        return SOAP_OK;
    }

    int UploadFile(ns::xSharedStorageNS__xFileAttachmentType* request, ns::xSharedStorageNS__xStatusType& status) override {
        SetStatus(status, -1, "Upload file ");
        if (!request) return Refuse(status, std::string(" failed. ") + kNoRequest);
        const char* id = request->FileData.id;
        // An attachment sent by MTOM has an id. Without one there is nothing to look up among the
        // staged files.
        if (!id || !*id) return Refuse(status, " failed, must be used MTOM method");
        Guarded(status, [&] {
            // The staged attachment is this call's from the start: whatever
            // refuses the call, it is removed before the reply goes out.
            std::string staged = writer_ ? writer_->TakeStaged(id) : std::string();
            // Declared after the string it refers to, so it is destroyed first and can still read
            // the path. Its removal ignores errors, as a destructor must not throw while another
            // exception is in flight.
            struct RemoveStaged {
                std::string& path;
                ~RemoveStaged() {
                    std::error_code ec;
                    if (!path.empty()) fs::remove(path, ec);
                }
            } removeStaged{staged};
            fs::path entry;
            if (!service_.Resolve(request->FilePath, entry)) throw std::runtime_error(kOutside);
            if (!guid::IsBracedGuid(id)) throw std::runtime_error("the attachment id is not a braced GUID");
            // The upload names a file: never the shared folder or any folder.
            std::error_code ec;
            // Checked before the event, so handlers are not asked about a target that cannot be a
            // file.
            if (entry == service_.Root() || !entry.has_filename() || fs::is_directory(fs::symlink_status(entry, ec)))
                throw std::runtime_error(kNotAFile);
            FileManageRequest event(entry.string());
            service_.upload_.Notify(&event);
            // Two cases share this exit: a handler's veto, whose reason is added, and a missing
            // staged file, where the reason is empty unless the handler also canceled.
            if (event.IsCanceled() || staged.empty()) {
                SetStatus(status, -1, status.Message + " failed. " + event.ReasonText());
                return;
            }
            MovePath(staged, entry);
            // Cleared only after the move has succeeded. If MovePath throws, the name is still set
            // and RemoveStaged deletes the leftover.
            staged.clear();
            SetStatus(status, 0, status.Message + " complete");
        });
        return SOAP_OK;
    }

    int DownloadFile(const std::string& path, ns::xSharedStorageNS__xDownloadFileResponseType& response) override {
        response.Status = ns::soap_new_xSharedStorageNS__xStatusType(soap);
        auto& status = *response.Status;
        SetStatus(status, -1, "Download file ");
        fs::path entry;
        if (!service_.Resolve(path, entry)) return Refuse(status, std::string(" failed. ") + kOutside);
        FileManageRequest event(entry.string());
        // The event comes before the test for a file, so a handler can produce the file on demand
        // and have it sent.
        service_.download_.Notify(&event);
        std::error_code ec;
        bool isFile = fs::is_regular_file(entry, ec);
        if (event.IsCanceled() || !isFile) {
            // Both causes can appear together: a cancel with "busy" on a missing file gives "
            // failed. busy: " followed by the invalid-path text.
            std::string suffix = " failed. " + event.ReasonText();
            if (!isFile) suffix += std::string(": ") + errors::SOAP_INVALID_FILE_PATH;
            return Refuse(status, suffix);
        }
        // Measured after the event, because a handler may have written the file. The limit keeps
        // the cast to int below in range.
        std::int64_t size = DuzoVEVU::Plugin::Reader::FileSize(entry.c_str());
        if (size < 0 || size > settings::kMaxAttachmentBytes)
            return Refuse(status, " failed. files of 2 GiB or more cannot be sent");
        // The data pointer set below is a path meant for this callback. Without the callback gSOAP
        // would take it for the content and read size bytes from a short string.
        if (!soap->fmimereadopen) return Refuse(status, " failed. no attachment streaming on this connection");
        soap_set_omode(soap, SOAP_ENC_MTOM);
        response.FileData.__ptr = reinterpret_cast<unsigned char*>(soap_strdup(soap, entry.c_str()));
        response.FileData.__size = static_cast<int>(size);
        response.FileData.id = soap_strdup(soap, guid::NewAttachmentId().c_str());
        response.FileData.type = soap_strdup(soap, "application/octet-stream");
        response.FileData.options = nullptr;
        // Reports that the file is ready to stream; its content is read later, while the reply is
        // being sent.
        SetStatus(status, 0, status.Message + " complete");
        return SOAP_OK;
    }

    // The common frame of the path operations: resolve, raise, then act.
    template <typename Act>
    int Manage(const std::string& path, const char* start, events::TMarshalEvent<IFileManageRequest*>& event,
               ns::xSharedStorageNS__xStatusType& status, Act&& act) {
        // Starts as a failure, so each way out that does not set Code 0 reports one.
        SetStatus(status, -1, start);
        Guarded(status, [&] {
            fs::path entry;
            if (!service_.Resolve(path, entry)) throw std::runtime_error(kOutside);
            FileManageRequest request(entry.string());
            event.Notify(&request);
            if (request.IsCanceled()) return SetStatus(status, -1, status.Message + " failed. " + request.ReasonText());
            // When act returns false without throwing, the status stays at -1 with just the
            // opening words, so the client's error text is "Delete file " for a target that is no
            // regular file.
            if (act(entry)) SetStatus(status, 0, status.Message + " complete");
        });
        return SOAP_OK;
    }

    int DeleteFile(const std::string& path, ns::xSharedStorageNS__xStatusType& status) override {
        return Manage(path, "Delete file ", service_.deleteFile_, status, [](const fs::path& entry) {
            std::error_code ec;
            // Links are not followed, so a link is refused here, as are folders and missing
            // entries.
            if (!fs::is_regular_file(fs::symlink_status(entry, ec))) return false;
            fs::remove(entry);
            return true;
        });
    }

    int CreateFolder(const std::string& path, ns::xSharedStorageNS__xStatusType& status) override {
        return Manage(path, "Create folder ", service_.createFolder_, status, [](const fs::path& entry) {
            // Creates one level: a missing parent throws and is reported. A folder that already
            // exists is no error, so repeating the request also answers complete.
            fs::create_directory(entry);
            return true;
        });
    }

    int DeleteFolder(const std::string& path, ns::xSharedStorageNS__xStatusType& status) override {
        return Manage(path, "Delete folder", service_.deleteFolder_, status, [this](const fs::path& entry) {
            // Resolve accepts the root itself, for example for the request ".", so this test is
            // what keeps remove_all away from the whole share.
            if (entry == service_.Root()) throw std::runtime_error("the shared folder itself cannot be deleted");
            // Deletes a link as a link, without entering its target. A missing entry counts as 0
            // removed and still answers complete.
            fs::remove_all(entry);
            return true;
        });
    }

    // One body for copy and move, so both go through the same checks; the flag selects the event
    // to raise and the final action.
    int Exchange(ns::xSharedStorageNS__xFileExchangeRequestType* request, const char* start, bool move,
                 ns::xSharedStorageNS__xStatusType& status) {
        SetStatus(status, -1, start);
        if (!request) return Refuse(status, std::string(" failed. ") + kNoRequest);
        Guarded(status, [&] {
            fs::path source, destination;
            if (!service_.Resolve(request->SourcePath, source) || !service_.Resolve(request->DestinationPath, destination))
                throw std::runtime_error(kOutside);
            FileExchangeRequest event(source.string(), destination.string());
            (move ? service_.move_ : service_.copy_).Notify(&event);
            if (event.IsCanceled()) return SetStatus(status, -1, status.Message + " failed. " + event.ReasonText());
            if (source == service_.Root()) throw std::runtime_error("the shared folder itself cannot be moved");
            // Refused before anything is written: a folder into itself would
            // copy without end, and an entry onto itself would destroy it.
            std::error_code ec;
            if (source == destination) throw std::runtime_error("the source and the destination are the same");
            // Compares path components, not characters. With source /r/a and destination /r/a/b
            // the source runs out first, so the destination lies within it; with /r/ab the second
            // component differs and the pair is allowed.
            auto within = std::mismatch(source.begin(), source.end(), destination.begin(), destination.end());
            if (within.first == source.end() && fs::is_directory(fs::symlink_status(source, ec)))
                throw std::runtime_error("a folder cannot be copied or moved into itself");
            if (destination == service_.Root() || !destination.has_filename())
                throw std::runtime_error("the destination must name an entry inside the shared folder");
            // A move goes through MovePath. A copied folder merges into an existing one: files of
            // the same name are replaced and the others remain.
            if (move)
                MovePath(source, destination);
            else
                fs::copy(source, destination, kCopyOptions);
            SetStatus(status, 0, status.Message + " complete");
        });
        return SOAP_OK;
    }

    int CopyFile(ns::xSharedStorageNS__xFileExchangeRequestType* request, ns::xSharedStorageNS__xStatusType& status) override {
        return Exchange(request, "Copy file ", false, status);
    }

    int MoveFile(ns::xSharedStorageNS__xFileExchangeRequestType* request, ns::xSharedStorageNS__xStatusType& status) override {
        return Exchange(request, "Move file ", true, status);
    }

    int IsFileExists(const std::string& path, ns::xSharedStorageNS__xStatusType& status) override {
        SetStatus(status, -1, "Is file exists");
        Guarded(status, [&] {
            fs::path entry;
            if (!service_.Resolve(path, entry)) throw std::runtime_error(kOutside);
            std::error_code ec;
            // The code carries the answer, 1 for found and 0 for not found, which leaves -1 for
            // failures; the client's IsFileExists relies on these values. Folders and links count
            // as existing too.
            SetStatus(status, fs::exists(fs::symlink_status(entry, ec)) ? 1 : 0, status.Message + " complete");
        });
        return SOAP_OK;
    }

    SharedStorageService& service_;
    // Borrowed from the context, not owned; null when no suitable writer is registered.
    DuzoVEVU::Plugin::Writer::FileStreamWriter* writer_ = nullptr;
    std::string previous_;
    // Tells a writer that had no folder from one whose folder was empty, so the destructor can
    // restore null.
    bool hadFolder_ = false;
};

}  // namespace

SharedStorageService::SharedStorageService(common::protocol::ProtType protocol, int port) : TargetServiceBase(protocol, port) {
    // The root is deliberately not given a default here: root_ stays empty and paths are refused
    // until the host chooses one.
    helpers::NormalizeFolder(Poco::Path::temp().c_str(), staging_);
}

const common::ServiceDescriptor& SharedStorageService::GetDescriptor() const { return exchange::SharedStorageDescriptor(); }

bool SharedStorageService::SetTempFolder(const char* folder) { return helpers::NormalizeFolder(folder, staging_); }

bool SharedStorageService::SetRootFolder(const char* folder) {
    if (!folder || !*folder) return false;
    std::error_code ec;
    // The folder must exist, and its links are resolved now, because Resolve compares this path
    // component by component with other resolved paths. An unresolved root would fail to match its
    // own entries.
    fs::path root = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(root, ec)) return false;
    // Assigned last, so a failed call keeps the previous root in force.
    root_ = root;
    return true;
}

bool SharedStorageService::Resolve(const std::string& requestPath, fs::path& entry) const {
    if (root_.empty()) return false;
    std::string text = requestPath;
    // Accepts Windows separators, so "docs\a.txt" is read as "docs/a.txt" instead of as a single
    // odd name.
    for (char& c : text)
        if (c == '\\') c = '/';
    // An absolute request is not moved under the root; it has to lie there already to pass the
    // tests below.
    fs::path candidate = fs::path(text).is_absolute() ? fs::path(text) : root_ / text;
    // Removes "." and ".." by text. With root /srv/share, "docs/../../x" becomes /srv/x, whose
    // parent /srv is then refused.
    candidate = candidate.lexically_normal();
    auto inside = [this](const fs::path& p) {
        // The path is inside when all components of the root match. Comparing whole components
        // keeps /srv/share2 from passing as part of /srv/share, which a plain string prefix would
        // allow.
        auto [r, q] = std::mismatch(root_.begin(), root_.end(), p.begin(), p.end());
        return r == root_.end();
    };
    std::error_code ec;
    // The folder that holds the entry, links resolved, and the entry followed
    // through any link must both stay under the root.
    fs::path parent = candidate.has_filename() ? candidate.parent_path() : candidate;
    fs::path name = candidate.has_filename() ? candidate.filename() : fs::path();
    // The weak form tolerates parts that do not exist yet, which uploads and new folders need.
    fs::path folder = fs::weakly_canonical(parent, ec);
    if (ec || !inside(folder)) return false;
    // The last component is joined back unresolved, so deleting or moving a link acts on the link
    // and not on its target.
    fs::path resolved = name.empty() ? folder : folder / name;
    // Checked but not returned. A link /srv/share/out that points to /etc has a parent inside the
    // root, yet follows to /etc and is refused.
    fs::path followed = fs::weakly_canonical(resolved, ec);
    if (ec || !inside(followed)) return false;
    // The output is written only on success, so callers must test the result before using it.
    entry = resolved;
    return true;
}

// One implementation object is used for the served context; events, folders and the last error
// live in this service.
int SharedStorageService::Serve(struct soap* context) { return helpers::ServeOne<SharedStorageServiceImpl>(*this, context); }

}  // namespace corvane::shared_storage::server
