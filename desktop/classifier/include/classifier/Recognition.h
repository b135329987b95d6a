// Recognition of field points: the points and line and area objects of a
// source go to the speech analyzer as an instructions document; its answer
// gives each point its recognised text, its code, a symbol from the
// classifier's pictures and its antenna height, and rebuilds line and area
// objects from the points it names. The answer is applied in one
// transaction: a failure leaves every table as it was.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace qvx {

class TQMV_ID;
class TQMV_YQV;

// The analyzer as the program calls it; every operation answers 1 for
// success.
class ISpeechAnalyzer {
public:
    virtual ~ISpeechAnalyzer() = default;
    virtual int Load(const std::string& classifierFile, int reserved, const std::string& serviceKey, int languageID) = 0;
    virtual int Analyze(const std::string& requestFile, const std::string& answerFile) = 0;
    virtual int Close() = 0;
    // The two texts that describe the last failure.
    virtual std::pair<std::string, std::string> LastError() const = 0;
};

// Makes the analyzer of a run; null (or a factory answering null) is
// "Classifier not found".
using TSpeechAnalyzerFactory = std::function<std::unique_ptr<ISpeechAnalyzer>()>;

// Settings under Params\RecognizeSpeech. The service key has no default of
// the program's own and is never written to a log.
struct RRecognitionSettings {
    int GSPLangID = 0;
    std::string GAPIKey;
    bool GSDebug = false;
    std::string DebugFolder;     // the project's files folder "debug" (GSDebug)
    std::string ClassifierFile;  // data.qcl; empty: the installed one
    std::string PictureFolder;   // the classifier's png folder; empty: the installed one
};
RRecognitionSettings ReadRecognitionSettings();

// The analyzer of this installation: it reads data.qcl, takes each
// instruction's chosen text (or, without one, the text of its voice note
// through Recognize) and answers with the placemark whose code or
// description equals it in any case. Without Recognize, voice notes go
// through the program's speech recogniser in the language of the setting.
std::unique_ptr<ISpeechAnalyzer> CreateStandInSpeechAnalyzer(
    std::function<std::string(const std::string& soundFile)> recognize = nullptr);

// "{...}" around a GUID text longer than 2 characters.
std::string BraceGuid(const std::string& text);

// Modes: -1 voice notes (every point), 0 RecognizeText, 1 Comment,
// 2 CommentData, 3 Code (points whose value is empty are left out).
// Source: a node of the model, or null for the whole model's selection.
void RecognizeFieldPoints(int mode, TQMV_ID* source, TQMV_YQV& model, const RRecognitionSettings& settings,
                          const TSpeechAnalyzerFactory& factory);

// Writes data.qcli for the source into folder; false when the source holds
// no point and no object (nothing written).
bool WriteInstructions(const std::string& folder, int mode, TQMV_ID* source, TQMV_YQV& model);

}  // namespace qvx
