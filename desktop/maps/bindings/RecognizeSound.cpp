// libRecognizeSound.so: a voice note into text with pocketsphinx and Debian's
// US English model. Only "en-US" is recognised; other locales, unreadable or
// non-WAVE files give an empty text. Never throws across the C interface.
#include "WavReader.h"

#include <pocketsphinx.h>

#include <QString>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr const char* kModel = "/usr/share/pocketsphinx/model/en-us";

std::string Recognise(const std::string& path) {
    std::vector<int16_t> audio;
    std::string error;
    if (!qvx::wav::ReadMono16k(path, audio, error) || audio.empty()) return {};
    const std::string hmm = std::string(kModel) + "/en-us", lm = std::string(kModel) + "/en-us.lm.bin",
                      dict = std::string(kModel) + "/cmudict-en-us.dict";
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str(),
                                   "-samprate", "16000", "-logfn", "/dev/null", nullptr);
    if (!config) return {};
    ps_decoder_t* ps = ps_init(config);
    std::string text;
    if (ps) {
        ps_start_utt(ps);
        ps_process_raw(ps, audio.data(), audio.size(), FALSE, TRUE);
        ps_end_utt(ps);
        int32 score = 0;
        if (const char* hyp = ps_get_hyp(ps, &score)) text = hyp;
        ps_free(ps);
    }
    cmd_ln_free_r(config);
    return text;
}

}  // namespace

// The text goes into result (at most capacity units with the terminating 0);
// returns the text's length in UTF-16 units, or -1 when it did not fit.
extern "C" __attribute__((visibility("default"))) int32_t GoogleSpeech(const char16_t* path, const char16_t* locale,
                                                                       char16_t* result, int32_t capacity) {
    try {
        if (result && capacity > 0) result[0] = 0;
        if (!path || !locale || !result || capacity <= 0) return 0;
        if (QString::fromUtf16(locale).compare(QStringLiteral("en-US"), Qt::CaseInsensitive) != 0) return 0;
        const std::string text = Recognise(QString::fromUtf16(path).toStdString());
        const QString q = QString::fromStdString(text);
        if (q.size() >= capacity) return -1;
        std::memcpy(result, q.utf16(), static_cast<size_t>(q.size()) * sizeof(char16_t));
        result[q.size()] = 0;
        return static_cast<int32_t>(q.size());
    } catch (...) {
        return 0;
    }
}
