// The Media page: the pictures taken with a field point, polyline or
// polygon two at a time (a track bar steps through the pairs) and its
// voice note with play, pause, stop, begin, end, back and forward. The
// files are those AldoraResources lists for the object; nothing is written.
#pragma once

#include "MLangForm.h"

#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQMV_ID;
class TXNV_Database;

// The audio player the page drives (the platform's player; tests a double).
class TMediaPlayer {
public:
    enum Mode { kStopped = 1, kPlaying = 2, kPaused = 5 };
    virtual ~TMediaPlayer() = default;
    virtual bool Open(const std::string& path) = 0;
    virtual void Close() = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Toggles pause and resume.
    virtual void Pause() = 0;
    virtual void SeekToStart() = 0;
    virtual void SeekToEnd() = 0;
    virtual void Step(bool forward) = 0;
    virtual void SetPosition(int64_t ms) = 0;
    virtual int64_t Length() const = 0;
    virtual int64_t Position() const = 0;
    virtual Mode State() const = 0;
    // Called when the player's state changes.
    std::function<void()> Notify;
};
// Qt Multimedia's player.
std::unique_ptr<TMediaPlayer> CreateQtMediaPlayer();

// One AldoraResources row: Name, Path and Type (9 picture, 10 audio).
struct TMediaRow {
    std::string Name, Path;
    int Type = 0;
};
struct TPicturePair {
    std::string First, Second;
};
struct TMediaSet {
    std::vector<TPicturePair> Pairs{1};
    std::string Audio;
};
// Rows in the order Name descending: pictures paired by the fourth
// character of the name, 'P' or 'M' fifth from the end placing them first
// or second; the last audio row is the note.
TMediaSet PairMediaRows(const std::vector<TMediaRow>& rows);

class TQVX_MediaForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_MediaForm(std::unique_ptr<TMediaPlayer> player, QWidget* owner = nullptr);
    ~TQVX_MediaForm() override;

    // The media of a field point, polyline or polygon; other entries leave the page as it is.
    void ShowMedia(TQMV_ID* object);
    void ShowMediaSet(const TMediaSet& set);
    const TMediaSet& Media() const { return media_; }
    bool Loaded() const { return loaded_; }
    TMediaPlayer& Player() const { return *player_; }

    void tbPlayClick();
    void tbPauseClick();
    void tbStopClick();
    void tbBeginClick();
    void tbEndClick();
    void tbBackClick();
    void tvForwardClick();
    void trbImageChange(int position);
    void trbMediaChange(int position);
    void RefreshButtons();

    QToolButton *tbPlay, *tbPause, *tbStop, *tbBegin, *tbEnd, *tbBack, *tvForward, *Button1;
    QSlider *trbMedia, *trbImage;
    QLabel *Image321, *Image322;
    QWidget* TntPanel3;
    QTimer* Timer1;
    // The image numbers the buttons show (Play 0/1, Stop 10/11, Pause 2/3).
    int PlayImage = 0, StopImage = 10, PauseImage = 2;
    // The main window's page-area height (the page adapts it to a picture once).
    std::function<void(int height)> SetPageHeight;
    std::function<int()> PageWidth;
    // The file chooser of "Button1" (tests answer it).
    std::function<std::string()> ChooseAudioFile;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Reload();
    void LoadPicture(const std::string& path);
    void AfterMove(bool wasPlaying);

    std::unique_ptr<TMediaPlayer> player_;
    TMediaSet media_;
    TPicturePair current_;
    bool loaded_ = false, firstBox_ = true, firstShow_ = true;
};

}  // namespace qvx
