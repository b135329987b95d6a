// A message dialog service for tests: it keeps every message shown and
// answers the questions from a script, so a test can say what the user
// pressed and check what the program said.
#pragma once

#include "core/MessageDialog.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mztest {

class RecordedMessages : public qvx::MessageDialogService {
public:
    std::vector<qvx::MessageDialogRequest> shown;  // standard errors as Error requests
    std::vector<std::string> texts;                // the texts of `shown`
    std::deque<int> answers;                       // used in order first
    std::optional<int> answer;                     // then this; unset: the default button
    std::function<void(const qvx::MessageDialogRequest&)> onShow;

    int Show(const qvx::MessageDialogRequest& r) override {
        Keep(r);
        if (onShow) onShow(r);
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return answer ? *answer : qvx::ResultOfButton(r.defaultButton);
    }
    void ShowStandardError(const std::string& text) override { Keep({qvx::MsgDlgType::Error, text}); }

    bool Saw(const std::string& text) const {
        for (const std::string& t : texts)
            if (t == text) return true;
        return false;
    }
    bool Showed(const std::string& part) const {
        for (const std::string& t : texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    // Every text, one per line.
    std::string Texts() const {
        std::string all;
        for (const std::string& t : texts) all += t + "\n";
        return all;
    }
    std::string LastText() const { return texts.empty() ? std::string() : texts.back(); }

private:
    void Keep(const qvx::MessageDialogRequest& r) {
        shown.push_back(r);
        texts.push_back(r.text);
    }
};

// Installs a recorded service for the scope and puts the previous one back.
class MessagesScope {
public:
    MessagesScope() : messages(std::make_shared<RecordedMessages>()), previous_(qvx::SetMessageDialogService(messages)) {}
    ~MessagesScope() { qvx::SetMessageDialogService(previous_); }
    MessagesScope(const MessagesScope&) = delete;
    MessagesScope& operator=(const MessagesScope&) = delete;
    RecordedMessages* operator->() const { return messages.get(); }

    const std::shared_ptr<RecordedMessages> messages;

private:
    std::shared_ptr<qvx::MessageDialogService> previous_;
};

}  // namespace mztest
