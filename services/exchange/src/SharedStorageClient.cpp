// Shared-storage client: the nine operations as plain calls, attachments
// streamed from and to files.
#include "Descriptors.h"
#include "SharedStorageService.h"
#include "corvane/Guid.h"
#include "corvane/ProxyServiceHolder.h"
#include "corvane/ServeFrame.h"
#include "corvane/ServiceCallGuard.h"
#include "utils/DurableReplace.h"

#include "cppSharedStorageNSSharedStorageBindingProxy.h"

#include <Poco/Path.h>

namespace fs = std::filesystem;

namespace corvane::exchange {
// Calls on the client object become SOAP requests, and the reply status becomes a bool plus a
// stored error text. Each operation builds its own proxy from the service URL inside GuardedCall,
// so no connection state is kept between calls; what persists is the staging folder. Simple path
// operations go through PathCall or ExchangeCall into StatusCall, while listing, transfers and the
// existence test read their replies themselves. File content travels as streamed attachments: a
// download lands in the staging folder first and MovePath then puts it in place, a function the
// server uses as well.
const common::ServiceDescriptor& SharedStorageDescriptor() {
    // Built on the first call and then shared by the client and server GetDescriptor, so the
    // returned reference stays valid until the program ends.
    static const common::ServiceDescriptor descriptor("SharedStorage", "\"urn\":SharedStorage", nullptr);
    return descriptor;
}
}  // namespace corvane::exchange

namespace corvane::shared_storage {

// Links are copied as links: a copy never reads what a link points to.
const fs::copy_options kCopyOptions =
    fs::copy_options::overwrite_existing | fs::copy_options::recursive | fs::copy_options::copy_symlinks;

// A file goes in place whole and synced (across file systems copied beside
// its target first), so that the target is never seen half-written; a
// folder is renamed, or copied and removed.
void MovePath(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // The status is taken without following links, so a link to a file is not a regular file here
    // and takes the rename path below, which moves the link itself.
    if (fs::is_regular_file(fs::symlink_status(from, ec))) {
        if (!durable::MoveIntoPlace(from, to, ec))
            throw std::system_error(ec, "Can't move " + from.string() + " to " + to.string());
        return;
    }
    // A missing source also arrives here: the rename fails, then the copy throws, so callers learn
    // of it by exception.
    fs::rename(from, to, ec);
    if (!ec) return;
    // This overload throws on failure, so the source is removed only after a complete copy.
    // Swapping the two steps, or using the error-code form unchecked, could lose data.
    fs::copy(from, to, kCopyOptions);
    fs::remove_all(from);
}

namespace client {

namespace ns = cppSharedStorageNS;
using Proxy = helpers::ProxyServiceHolder<ns::SharedStorageBindingProxy>;

SharedStorageService::SharedStorageService(const char* url) : ClientServiceBase(url) {
    // The system's temporary folder is the default until SetTempFolder names another.
    helpers::NormalizeFolder(Poco::Path::temp().c_str(), staging_);
}

const common::ServiceDescriptor& SharedStorageService::GetDescriptor() const { return exchange::SharedStorageDescriptor(); }

bool SharedStorageService::SetTempFolder(const char* folder) { return helpers::NormalizeFolder(folder, staging_); }

// A call answered by a status: Code 0 is success, anything else its Message.
template <typename Call>
bool SharedStorageService::StatusCall(Call&& call) {
    return helpers::GuardedCall(*this, [&] {
        Proxy proxy(Url());
        ns::xSharedStorageNS__xStatusType status;
        status.Code = -1;
        // When the exchange itself fails there is no answer to judge, so the proxy's fault is
        // stored and the status is not read.
        if (call(proxy, status) != SOAP_OK) {
            proxy.StoreFault(*this);
            return false;
        }
        if (status.Code != 0) return Fail(status.Message.c_str());
        return true;
    });
}

bool SharedStorageService::FileList(const char* path, const char* mask, FileItemVector* items) {
    // Checked before any traffic, since there would be nowhere to put the result. A null path or
    // mask, by contrast, is sent as an empty string.
    if (!items) return Fail(errors::SOAP_INVALID_FILE_PATH);
    return helpers::GuardedCall(*this, [&] {
        Proxy proxy(Url());
        ns::xSharedStorageNS__xFileListParamType request;
        request.FilePath = path ? path : "";
        request.FileMask = mask ? mask : "";
        ns::xSharedStorageNS__xFileLisResponseType response;
        if (proxy.FileList(&request, response) != SOAP_OK) {
            proxy.StoreFault(*this);
            return false;
        }
        // The status is an optional element of this reply, so it must be tested before use; a
        // reply without it counts as invalid even if it carries a list.
        if (!response.Status) return Fail(errors::SOAP_NOT_VALID_RESPONSE);
        if (response.Status->Code != 0) return Fail(response.Status->Message.c_str());
        // No list with Code 0 is a success with nothing found: the server leaves the element out
        // when it has no items.
        if (response.FileList) {
            for (const auto* entry : response.FileList->FileItems) {
                if (!entry) continue;
                xSharedStorageType__xFileItemExtType item;
                item.FileName = entry->FileName;
                item.FilePath = entry->FilePath;
                // The list is typed by the base item, which has just name and path. Folder flag
                // and size are read when the entry really is the extended type; otherwise they
                // keep the item's initial values.
                if (auto* ext = dynamic_cast<const ns::xSharedStorageNS__xFileItemExtType*>(entry)) {
                    item.IsFolder = ext->IsFolder;
                    item.FileSize = ext->FileSize;
                }
                // Appends without clearing, so a vector that already holds 3 items and receives 2
                // ends with 5.
                items->push_back(item);
            }
        }
        return true;
    });
}

bool SharedStorageService::UploadFile(const char* localPath, const char* remotePath, callback::ICallbackProgress* progress) {
    if (!localPath || !remotePath) return Fail(errors::SOAP_INVALID_FILE_PATH);
    std::error_code ec;
    if (!fs::is_regular_file(localPath, ec)) return Fail(errors::SOAP_INVALID_FILE_PATH);
    // A negative size signals that the length could not be read; it must be refused before the
    // narrowing cast to int below.
    std::int64_t size = DuzoVEVU::Plugin::Reader::FileSize(localPath);
    if (size < 0) return Fail(errors::SOAP_INVALID_FILE_PATH);
    // The attachment's byte count is a signed 32-bit value.
    if (size > settings::kMaxAttachmentBytes) return Fail("Upload file failed: files of 2 GiB or more cannot be sent");
    return helpers::GuardedCall(*this, [&] {
        Proxy proxy(Url());
        plugin::ReadStreamPluginHolder reader(progress, nullptr);
        proxy.RegisterPlugin(reader);
        // MTOM mode makes gSOAP send the data as a separate attachment instead of base64 text
        // inside the XML.
        soap_set_omode(proxy.soap, SOAP_ENC_MTOM);
        ns::xSharedStorageNS__xFileAttachmentType request;
        request.FilePath = remotePath;
        // With streaming callbacks in place, gSOAP passes this pointer to the read-open callback
        // as a handle, so it carries the path and not the bytes. The copies are made in the
        // proxy's context and stay valid while the message is sent.
        request.FileData.__ptr = reinterpret_cast<unsigned char*>(soap_strdup(proxy.soap, localPath));
        // The cast keeps the value because of the limit above: 2147483647 is the largest signed
        // 32-bit number, and a file of 2147483648 bytes would no longer fit.
        request.FileData.__size = static_cast<int>(size);
        // The server finds the staged attachment by this id and refuses one that is not a braced
        // GUID, so a change of its form must be made on both sides.
        request.FileData.id = soap_strdup(proxy.soap, guid::NewAttachmentId().c_str());
        request.FileData.type = soap_strdup(proxy.soap, "application/octet-stream");
        request.FileData.options = nullptr;
        ns::xSharedStorageNS__xStatusType status;
        status.Code = -1;
        if (proxy.UploadFile(&request, status) != SOAP_OK) {
            proxy.StoreFault(*this);
            return false;
        }
        if (status.Code != 0) return Fail(status.Message.c_str());
        return true;
    });
}

bool SharedStorageService::DownloadFile(const char* remotePath, const char* localPath, callback::ICallbackProgress* progress) {
    if (!localPath || !remotePath) return Fail(errors::SOAP_INVALID_FILE_PATH);
    return helpers::GuardedCall(*this, [&] {
        Proxy proxy(Url());
        plugin::WriteStreamPluginHolder writerHolder(staging_.c_str(), progress, nullptr);
        // Registered before the call, because the attachment is received and written to the
        // staging folder as part of it.
        proxy.RegisterPlugin(writerHolder);
        ns::xSharedStorageNS__xDownloadFileResponseType response;
        if (proxy.DownloadFile(remotePath, response) != SOAP_OK) {
            proxy.StoreFault(*this);
            return false;
        }
        if (!response.Status) return Fail(errors::SOAP_NOT_VALID_RESPONSE);
        if (response.Status->Code != 0) return Fail(response.Status->Message.c_str());
        auto* writer =
            dynamic_cast<DuzoVEVU::Plugin::Writer::FileStreamWriter*>(DuzoVEVU::Plugin::Writer::get_stream(proxy.soap));
        const char* id = response.FileData.id;
        // The id comes from the peer and selects the staged file, so its form is checked before it
        // is handed to the writer.
        if (!writer || !id || !guid::IsBracedGuid(id)) return Fail(errors::SOAP_INVALID_FILE_PATH);
        // From here this call is responsible for the staged file; an empty result means no
        // attachment with that id was staged.
        std::string staged = writer->TakeStaged(id);
        if (staged.empty()) return Fail(errors::SOAP_INVALID_FILE_PATH);
        // The staged file must not outlive a failed move. Removal uses the error-code form so that
        // a second failure cannot replace the exception, which is rethrown for GuardedCall to
        // handle.
        try {
            MovePath(staged, localPath);
        } catch (...) {
            std::error_code ec;
            fs::remove(staged, ec);
            throw;
        }
        return true;
    });
}

// Copy or move: both paths are needed.
template <typename Call>
bool SharedStorageService::ExchangeCall(const char* source, const char* destination, Call&& call) {
    if (!source || !destination) return Fail(errors::SOAP_INVALID_FILE_PATH);
    return StatusCall([&](Proxy& p, ns::xSharedStorageNS__xStatusType& s) {
        // The request lives inside the callback, so it exists for exactly as long as the proxy
        // call that points to it.
        ns::xSharedStorageNS__xFileExchangeRequestType request;
        request.SourcePath = source;
        request.DestinationPath = destination;
        return call(p, &request, s);
    });
}

// A path operation answered by a status; a null path is refused unsent.
template <typename Call>
bool SharedStorageService::PathCall(const char* path, Call&& call) {
    if (!path) return Fail(errors::SOAP_INVALID_FILE_PATH);
    return StatusCall([&](Proxy& p, ns::xSharedStorageNS__xStatusType& s) { return call(p, std::string(path), s); });
}

bool SharedStorageService::DeleteFile(const char* path) {
    return PathCall(path, [](Proxy& p, const std::string& path, auto& s) { return p.DeleteFile(path, s); });
}

bool SharedStorageService::CreateFolder(const char* path) {
    return PathCall(path, [](Proxy& p, const std::string& path, auto& s) { return p.CreateFolder(path, s); });
}

bool SharedStorageService::DeleteFolder(const char* path) {
    return PathCall(path, [](Proxy& p, const std::string& path, auto& s) { return p.DeleteFolder(path, s); });
}

bool SharedStorageService::CopyFile(const char* source, const char* destination) {
    return ExchangeCall(source, destination, [](Proxy& p, auto* r, auto& s) { return p.CopyFile(r, s); });
}

bool SharedStorageService::MoveFile(const char* source, const char* destination) {
    return ExchangeCall(source, destination, [](Proxy& p, auto* r, auto& s) { return p.MoveFile(r, s); });
}

bool SharedStorageService::IsFileExists(const char* path, bool* exists) {
    if (!path || !exists) return Fail(errors::SOAP_INVALID_FILE_PATH);
    // StatusCall does not fit here because the code carries the answer: 1 is found, 0 is not found
    // and -1 is failure, while StatusCall would report 1 as an error. On failure the caller's flag
    // is left untouched.
    return helpers::GuardedCall(*this, [&] {
        Proxy proxy(Url());
        ns::xSharedStorageNS__xStatusType status;
        status.Code = -1;
        if (proxy.IsFileExists(path, status) != SOAP_OK) {
            proxy.StoreFault(*this);
            return false;
        }
        if (status.Code == -1) return Fail(status.Message.c_str());
        *exists = status.Code == 1;
        return true;
    });
}

}  // namespace client
}  // namespace corvane::shared_storage
