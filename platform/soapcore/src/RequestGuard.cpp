// The limits of one request to a server, enforced where gSOAP receives:
// every raw read goes through our receive hook (deadline, raw count for the
// compression ratio) and every decoded buffer through gSOAP's prepare-receive
// hook (envelope size, and a small scan of the markup that counts attributes
// and namespace declarations per start tag before gSOAP's own parser, whose
// cost grows with their square, ever sees them).
#include "RequestGuard.h"

#include "corvane/Settings.h"

#include <stdsoap2.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <string_view>

namespace corvane::settings {

namespace {

const char kGuardId[] = "corvane-request-guard";

using Clock = std::chrono::steady_clock;

std::int64_t MicrosSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// State of one guarded context. The receive hook adds to raw, the prepare hook to decoded, and
// each reads what the other has learned.
struct Guard {
    Limits limits;
    RequestProgress* progress = nullptr;
    // The hooks that were installed before the guard; both are called on, so the guard adds to
    // them rather than replacing them.
    size_t (*next)(soap*, char*, size_t) = nullptr;
    int (*nextPrepare)(soap*, const char*, size_t) = nullptr;
    Clock::time_point start;
    bool started = false;
    std::int64_t raw = 0;
    std::int64_t decoded = 0;
    // Stays -1 while the envelope is still being scanned.
    std::int64_t envelopeEnd = -1;  // decoded bytes up to the envelope's end tag
    detail::MarkupScan scan;
};

Guard* FindGuard(soap* context) { return static_cast<Guard*>(soap_lookup_plugin(context, kGuardId)); }

size_t GuardedReceive(soap* context, char* buffer, size_t length) {
    Guard* g = FindGuard(context);
    if (!g || !g->next) return 0;
    // The clock starts with the first read, not at registration, so time before it is not charged.
    if (!g->started) {
        g->started = true;
        g->start = Clock::now();
    }
    // The whole request shares one deadline; bytes of attachments buy time.
    std::int64_t allowed = static_cast<std::int64_t>(g->limits.requestSeconds) * 1000000;
    // With 30 request seconds and 1000 bytes per second, 5000 decoded bytes after the envelope
    // extend the deadline to 35 seconds.
    if (g->envelopeEnd >= 0 && g->limits.attachmentBytesPerSecond > 0)
        allowed += (g->decoded - g->envelopeEnd) * 1000000 / g->limits.attachmentBytesPerSecond;
    std::int64_t left = allowed - MicrosSince(g->start);
    if (left <= 0) {
        context->errnum = 0;
        return 0;  // gSOAP reports the end of the stream
    }
    const int saved = context->recv_timeout;
    // gSOAP reads a positive timeout as seconds, a negative one as microseconds and zero as none.
    // With a timeout of 10 and 4 seconds left, the read gets -4000000. The value is never 0, which
    // would wait without limit.
    std::int64_t wait = saved > 0 ? static_cast<std::int64_t>(saved) * 1000000 : saved < 0 ? -std::int64_t{saved} : left;
    wait = std::min({wait, left, std::int64_t{INT_MAX}});
    context->recv_timeout = -static_cast<int>(std::max<std::int64_t>(wait, 1));
    // The two reports bracket the blocking read, which lets the server's worker pool see which
    // connection is holding its worker up, and since when.
    if (g->progress) g->progress->OnWait();
    size_t n = g->next(context, buffer, length);
    if (g->progress) g->progress->OnBytes(static_cast<std::int64_t>(n));
    // Each read starts from the configured timeout; left shortened, it would cap the reads that
    // follow.
    context->recv_timeout = saved;
    g->raw += static_cast<std::int64_t>(n);
    return n;
}

int Refuse(soap* context, const char* why) { return soap_set_sender_error(context, "Message refused", why, SOAP_LENGTH); }

// Counts and checks each decoded buffer before passing it on; a refusal returns the fault's error
// code, and the earlier hook is then not called.
int GuardedPrepare(soap* context, const char* buffer, size_t length) {
    Guard* g = FindGuard(context);
    if (!g) return SOAP_OK;
    const std::int64_t before = g->decoded;
    g->decoded += static_cast<std::int64_t>(length);
    const bool compressed = (context->mode & SOAP_ENC_ZLIB) != 0;
    // The ratio is judged only past 1 MiB decoded. With a ratio of 100 and 20000 raw bytes,
    // 2000000 decoded bytes pass and one more is refused. Attachments count too, and a ratio of 0
    // turns the check off.
    if (compressed && g->limits.gzipRatio > 0 && g->decoded > (1 << 20) && g->decoded > g->raw * g->limits.gzipRatio)
        return Refuse(context, "the compressed message expands too far");
    // After the envelope's end the scan must stay off, since attachment bytes could look like
    // markup.
    if (g->envelopeEnd < 0) {
        std::size_t used = 0;
        switch (g->scan.Feed(buffer, length, g->limits, used)) {
            case detail::MarkupScan::Result::More:
                // Without an end tag so far, everything decoded belongs to the envelope.
                if (g->decoded > g->limits.maxEnvelopeBytes) return Refuse(context, "the message is too large");
                break;
            case detail::MarkupScan::Result::EnvelopeEnd:
                // With 4096 bytes decoded earlier and the end tag closing at byte 100 of this
                // buffer, the envelope ends at 4196; the rest of the buffer counts as attachment.
                g->envelopeEnd = before + static_cast<std::int64_t>(used);
                if (g->envelopeEnd > g->limits.maxEnvelopeBytes) return Refuse(context, "the message is too large");
                break;
            case detail::MarkupScan::Result::TooManyAttributes:
                return Refuse(context, "an element has too many attributes");
            case detail::MarkupScan::Result::TooManyNamespaces:
                return Refuse(context, "the message declares too many namespaces");
        }
    }
    return g->nextPrepare ? g->nextPrepare(context, buffer, length) : SOAP_OK;
}

struct GuardArg {
    RequestProgress* progress;
};

int GuardCreate(soap* context, soap_plugin* p, void* arg) {
    auto* g = new Guard;
    // A snapshot: a later SetLimits does not alter a request already guarded.
    g->limits = GetLimits();
    g->progress = static_cast<GuardArg*>(arg)->progress;
    // Must be saved before the hooks are replaced below, or the guard would call itself.
    g->next = context->frecv;
    g->nextPrepare = context->fpreparerecv;
    p->id = kGuardId;
    p->data = g;
    // gSOAP deletes a plug-in of a copied context (every served one is)
    // only when the plug-in can be copied: a copy gets a guard of its own.
    p->fcopy = [](soap*, soap_plugin* dst, soap_plugin* src) {
        const auto* from = static_cast<Guard*>(src->data);
        // Progress, clock, counters and scan keep their defaults: the copy starts its own deadline
        // and reports to nobody.
        auto* copy = new Guard;
        copy->limits = from->limits;
        copy->next = from->next;
        copy->nextPrepare = from->nextPrepare;
        dst->data = copy;
        return SOAP_OK;
    };
    p->fdelete = [](soap*, soap_plugin* plugin) { delete static_cast<Guard*>(plugin->data); };
    context->frecv = GuardedReceive;
    context->fpreparerecv = GuardedPrepare;
    // The floor of 8 also keeps a negative maxDepth from becoming a huge unsigned number.
    context->maxlevel = static_cast<unsigned int>(std::max(g->limits.maxDepth, 8));
    return SOAP_OK;
}

}  // namespace

namespace detail {

namespace {
bool NameChar(unsigned char c) {
    // Bytes from 0x80 up are parts of UTF-8 characters and count as name characters.
    return c == '_' || c == ':' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z') || c >= 0x80;
}
bool Space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

// A start tag's attributes are counted as their names begin; a name that
// begins "xmlns" is a namespace declaration. Comments, processing
// instructions, CDATA and declarations are skipped whole. The scan ends at
// the first end tag whose local name is "Envelope": what follows are
// attachments, never markup.
MarkupScan::Result MarkupScan::Feed(const char* data, std::size_t size, const Limits& limits, std::size_t& used) {
    // All state lives in members, so a tag or name may be split between two buffers at any byte.
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        switch (state_) {
            case State::Text:
                if (c == '<') state_ = State::Open, name_.clear();
                break;
            case State::Open:
                if (c == '/') {
                    state_ = State::EndName;
                } else if (c == '?') {
                    state_ = State::Skip;
                    terminator_ = "?>";
                    tail_.clear();
                } else if (c == '!') {
                    state_ = State::Bang;
                    tail_.clear();
                } else if (NameChar(c)) {
                    state_ = State::StartName;
                    // Attributes are counted per start tag; namespaces_ is never reset and counts
                    // over the whole scan.
                    attributes_ = 0;
                } else {
                    state_ = State::Text;
                }
                break;
            case State::StartName:
                if (c == '>')
                    state_ = State::Text;
                else if (c == '/')
                    state_ = State::InTag;
                else if (Space(c))
                    state_ = State::InTag;
                break;
            case State::InTag:
                if (c == '>') {
                    state_ = State::Text;
                } else if (NameChar(c)) {
                    // With a limit of 64, the 65th attribute is refused as its first character
                    // arrives.
                    if (++attributes_ > limits.maxAttributesPerElement) return Result::TooManyAttributes;
                    state_ = State::AttrName;
                    name_.assign(1, static_cast<char>(c));
                }
                break;
            case State::AttrName:
                if (NameChar(c)) {
                    // Six characters tell "xmlns" and "xmlns:a" from an ordinary name such as
                    // "xmlnsx", and a long name costs no memory.
                    if (name_.size() < 6) name_ += static_cast<char>(c);
                    break;
                }
                if (name_.rfind("xmlns", 0) == 0 && (name_.size() == 5 || name_[5] == ':') &&
                    ++namespaces_ > limits.maxNamespaceDeclarations)
                    return Result::TooManyNamespaces;
                state_ = c == '>' ? State::Text : State::AttrValue;
                quote_ = 0;
                break;
            case State::AttrValue:
                // Spaces and '=' before the quote are passed over. Inside quotes a '>' is data and
                // does not end the tag.
                if (!quote_) {
                    if (c == '"' || c == '\'')
                        quote_ = static_cast<char>(c);
                    else if (c == '>')
                        state_ = State::Text;
                } else if (c == static_cast<unsigned char>(quote_)) {
                    state_ = State::InTag;
                }
                break;
            case State::EndName:
                if (NameChar(c)) {
                    // A colon drops the prefix, so "s:Envelope" leaves "Envelope". A name that
                    // outgrows nine characters restarts from "-", which can never match.
                    if (c == ':')
                        name_.clear();
                    else if (name_.size() < 9)
                        name_ += static_cast<char>(c);
                    else
                        name_ = "-";
                    break;
                }
                if (name_ == "Envelope") {
                    // The end tag closes at its '>'.
                    state_ = State::EnvelopeClose;
                    if (c == '>') {
                        used = i + 1;
                        return Result::EnvelopeEnd;
                    }
                    break;
                }
                state_ = c == '>' ? State::Text : State::EndTail;
                break;
            case State::EnvelopeClose:
                if (c == '>') {
                    used = i + 1;
                    return Result::EnvelopeEnd;
                }
                break;
            case State::EndTail:
                if (c == '>') state_ = State::Text;
                break;
            case State::Bang:
                // "<!--" ends at "-->", "<![CDATA[" at "]]>", a declaration at '>'.
                tail_ += static_cast<char>(c);
                // The tail grows while it could still open a comment or CDATA section; the first
                // character that rules both out makes it a declaration.
                if (tail_ == "--") {
                    terminator_ = "-->";
                } else if (tail_ == "[CDATA[") {
                    terminator_ = "]]>";
                } else if (tail_ == "-" || std::string_view("[CDATA[").substr(0, tail_.size()) == tail_) {
                    break;
                } else {
                    state_ = c == '>' ? State::Text : State::Skip;
                    terminator_ = ">";
                    tail_.clear();
                    break;
                }
                state_ = State::Skip;
                // Cleared so that the opening dashes do not count towards the end: "<!-->" leaves
                // the comment open.
                tail_.clear();
                break;
            case State::Skip: {
                tail_ += static_cast<char>(c);
                // Three characters are the longest terminator, so "--->" still ends a comment.
                if (tail_.size() > 3) tail_.erase(0, tail_.size() - 3);
                const std::size_t n = std::strlen(terminator_);
                if (tail_.size() >= n && tail_.compare(tail_.size() - n, n, terminator_) == 0) state_ = State::Text;
                break;
            }
        }
    }
    used = size;
    return Result::More;
}

}  // namespace detail

void GuardRequest(soap* context, RequestProgress* progress) {
    if (!context) return;
    // May live on the stack, because GuardCreate runs during registration and copies the pointer
    // out. The progress object itself must outlive the context's reads.
    GuardArg arg{progress};
    soap_register_plugin_arg(context, GuardCreate, &arg);
}

}  // namespace corvane::settings
