// A MIME message received by a SOAP context from memory, a few bytes at a
// time, once into our attachment writer and once into plain callbacks that
// keep gSOAP's own reading of the parts: the two must agree.
#pragma once

#include "corvane/Plugins.h"
#include "corvane/Settings.h"

#include <stdsoap2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mztest {

struct MimeFeed {
    std::string message;
    std::vector<std::size_t> pieces;  // sizes handed out in turn (cycling); empty: all at once
    std::size_t at = 0;
    std::size_t turn = 0;
};

inline std::size_t MimeFeedReceive(soap* context, char* buffer, std::size_t length) {
    auto* feed = static_cast<MimeFeed*>(context->user);
    std::size_t n = std::min(length, feed->message.size() - feed->at);
    if (!feed->pieces.empty()) n = std::min(n, std::max<std::size_t>(1, feed->pieces[feed->turn++ % feed->pieces.size()]));
    std::memcpy(buffer, feed->message.data() + feed->at, n);
    feed->at += n;
    return n;
}

struct MimeResult {
    int error = SOAP_OK;
    std::map<std::string, std::string> parts;  // attachment bodies by content id as written
};

// Reads headers and parts without parsing the envelope.
inline int ReceiveMime(soap* context) {
    return soap_begin_recv(context) || soap_end_recv(context) ? (context->error ? context->error : SOAP_EOF) : SOAP_OK;
}

inline soap* NewFeedContext(MimeFeed& feed) {
    soap* context = soap_new();
    context->user = &feed;
    context->frecv = MimeFeedReceive;
    return context;
}

inline void FreeFeedContext(soap* context) {
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
}

// gSOAP's own reading: every part streamed into memory by plain callbacks.
// Handles are checked against those handed out: gSOAP may close a part it
// never opened through the callbacks.
inline MimeResult ReceiveWithGsoap(MimeFeed feed) {
    struct Sink {
        std::map<std::string, std::string> parts;
        std::vector<std::unique_ptr<std::string>> handles;
        std::string* Find(void* handle) {
            for (auto& h : handles)
                if (h.get() == handle) return h.get();
            return nullptr;
        }
    } sink;
    soap* context = NewFeedContext(feed);
    static thread_local Sink* current = nullptr;
    current = &sink;
    context->fmimewriteopen = [](soap*, void*, const char* id, const char*, const char*, enum soap_mime_encoding) -> void* {
        std::string key = id ? id : "";
        current->parts[key];
        current->handles.push_back(std::make_unique<std::string>(key));
        return current->handles.back().get();
    };
    context->fmimewrite = [](soap*, void* handle, const char* buffer, std::size_t size) {
        if (std::string* key = current->Find(handle)) current->parts[*key].append(buffer, size);
        return SOAP_OK;
    };
    context->fmimewriteclose = [](soap*, void*) {};
    MimeResult result;
    result.error = ReceiveMime(context);
    FreeFeedContext(context);
    result.parts = std::move(sink.parts);
    return result;
}

// Our writer: complete parts taken from the staging folder, read and removed.
inline MimeResult ReceiveWithWriter(MimeFeed feed, const std::string& folder) {
    namespace W = DuzoVEVU::Plugin::Writer;
    W::FileStreamWriter writer(folder.c_str(), nullptr);
    W::WriterMethodProxy proxy(&writer, 0);
    soap* context = NewFeedContext(feed);
    MimeResult result;
    if (soap_register_plugin_arg(context, W::plugin_create, &proxy) != SOAP_OK) std::abort();
    result.error = ReceiveMime(context);
    if (result.error == SOAP_OK) {
        for (const std::string& id : writer.ReceivedIds()) {
            W::StagedFile file;
            if (!writer.TakeStaged(id.c_str(), file)) continue;
            std::ifstream in(file.path, std::ios::binary);
            result.parts["<" + id + ">"].assign(std::istreambuf_iterator<char>(in), {});
            std::remove(file.path.c_str());
        }
    }
    FreeFeedContext(context);
    return result;  // the writer removes whatever was not taken
}

// A request of one SOAP part and the given attachments (content id, body).
inline std::string MimeRequest(const std::string& boundary, const std::vector<std::pair<std::string, std::string>>& attachments) {
    std::string body = "--" + boundary +
                       "\r\nContent-Type: application/xop+xml; charset=utf-8; type=\"text/xml\"\r\n"
                       "Content-Transfer-Encoding: binary\r\nContent-ID: <root>\r\n\r\n"
                       "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                       "<SOAP-ENV:Body/></SOAP-ENV:Envelope>\r\n";
    for (const auto& [id, data] : attachments)
        body += "--" + boundary +
                "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n"
                "Content-ID: <" +
                id + ">\r\n\r\n" + data + "\r\n";
    body += "--" + boundary + "--\r\n";
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/related; boundary=\"" + boundary +
           "\"; type=\"application/xop+xml\"; start=\"<root>\"; start-info=\"text/xml\"\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace mztest
