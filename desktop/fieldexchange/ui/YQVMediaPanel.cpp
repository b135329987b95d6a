/*
 * Plays one sound file in a small floating panel and keeps the buttons and the track bar in step
 * with the player. A click calls the player, then MediaPlayer1Notify turns the player's state into
 * image numbers, which later Play and Pause clicks read to decide what to do. A one-second timer
 * moves the track bar, with moving_ marking those moves as not the user's. While the panel is
 * open, a filter on the application watches presses and wheel turns to decide when to close it.
 */
#include "YQVMediaPanel.h"

#include "MediaForm.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qvx {

TYQVMediaPanel::TYQVMediaPanel(std::unique_ptr<TMediaPlayer> player, QWidget* page) : QFrame(page), player_(std::move(player)) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setObjectName("pMedia");
    setAutoFillBackground(true);
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    trbMedia = new QSlider(Qt::Horizontal, this);
    trbMedia->setObjectName("trbMedia");
    layout->addWidget(trbMedia);
    auto* bar = new QWidget(this);
    bar->setObjectName("ToolBar2");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    auto button = [&](QToolButton*& b, const char* name, const char* caption, QStyle::StandardPixmap icon) {
        b = new QToolButton(bar);
        b->setObjectName(name);
        b->setToolTip(caption);
        b->setText(caption);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        row->addWidget(b);
    };
    button(tbPlay, "tbPlay", "Play", QStyle::SP_MediaPlay);
    button(tbPause, "tbPause", "Pause", QStyle::SP_MediaPause);
    button(tbStop, "tbStop", "Stop", QStyle::SP_MediaStop);
    button(tbBegin, "tbBegin", "Begin", QStyle::SP_MediaSkipBackward);
    button(tbEnd, "tbEnd", "End", QStyle::SP_MediaSkipForward);
    button(tbBack, "tbBack", "Back", QStyle::SP_MediaSeekBackward);
    button(tvForward, "tvForward", "Forward", QStyle::SP_MediaSeekForward);
    layout->addWidget(bar);
    connect(tbPlay, &QToolButton::clicked, this, [this] { tbPlayClick(); });
    connect(tbPause, &QToolButton::clicked, this, [this] { tbPauseClick(); });
    connect(tbStop, &QToolButton::clicked, this, [this] { tbStopClick(); });
    connect(tbBegin, &QToolButton::clicked, this, [this] { tbBeginClick(); });
    connect(tbEnd, &QToolButton::clicked, this, [this] { tbEndClick(); });
    connect(tbBack, &QToolButton::clicked, this, [this] { tbBackClick(); });
    connect(tvForward, &QToolButton::clicked, this, [this] { tvForwardClick(); });
    // valueChanged also fires when code moves the slider. Without the moving_ test the timer would
    // make the player seek once a second.
    connect(trbMedia, &QSlider::valueChanged, this, [this](int v) {
        if (!moving_) trbMediaChange(v);
    });
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
    player_->Notify = [this] { MediaPlayer1Notify(); };
    hide();
}

// The player is a member and outlives this body, so its callback into the panel is cleared before
// the panel's parts go away.
TYQVMediaPanel::~TYQVMediaPanel() {
    qApp->removeEventFilter(this);
    player_->Notify = nullptr;
}

bool TYQVMediaPanel::Open(const std::string& file, int x, int y) {
    QWidget* page = parentWidget();
    // Below the mouse near the top, else above it; left of it near the right edge.
    const int top = y < kHeight ? y + 10 : y - kHeight;
    // On a page 800 wide, x = 700 leaves 100, less than 193, so left is 497; x = 100 gives 110.
    // For the height, y = 200 gives 140 and y = 30 gives 40.
    const int left = page->width() - x < kWidth ? x - kWidth - 10 : x + 10;
    move(left, top);
    show();
    raise();
    // The first mouse press outside the panel closes it.
    qApp->installEventFilter(this);
    // The panel is shown before the file is opened, so on failure Close finds it visible and goes
    // past its early return.
    if (!player_->Open(file)) {
        Close();
        return false;
    }
    {
        // Setting the range and the value would otherwise reach trbMediaChange and seek in the
        // file just opened.
        const QSignalBlocker block(trbMedia);
        trbMedia->setRange(0, static_cast<int>(player_->Length()));
        trbMedia->setValue(0);
    }
    tbPlayClick();
    return true;
}

void TYQVMediaPanel::Close() {
    // The filter comes off before the visibility test, so it is removed even from a panel that is
    // already hidden.
    qApp->removeEventFilter(this);
    if (!isVisible()) return;
    hide();
    player_->Stop();
    MediaPlayer1Notify();
}

bool TYQVMediaPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::NonClientAreaMouseButtonPress || t == QEvent::Wheel) {
        auto* w = qobject_cast<QWidget*>(watched);
        // A click on the panel, its track bar or its buttons keeps it open.
        if (!(w && (w == this || isAncestorOf(w)))) Close();
    }
    return QFrame::eventFilter(watched, event);
}

void TYQVMediaPanel::MediaPlayer1Notify() {
    switch (player_->State()) {
        case TMediaPlayer::kStopped:
            PlayImage = 0, StopImage = 10, PauseImage = 2;
            break;
        case TMediaPlayer::kPlaying:
            PlayImage = 1, StopImage = 11, PauseImage = 2;
            break;
        case TMediaPlayer::kPaused:
            // StopImage keeps its last value here. PlayImage 0 with PauseImage 3 is what lets both
            // Play and Pause resume a paused player.
            PlayImage = 0, PauseImage = 3;
            break;
        default:
            break;
    }
    tbPlay->setDown(PlayImage == 1);
    tbPause->setDown(PauseImage == 3);
    update();
}

void TYQVMediaPanel::tbPlayClick() {
    // The player's pause toggles between pausing and resuming.
    if (PlayImage != 0)
        player_->Pause();
    else
        player_->Play();
    MediaPlayer1Notify();
}

// While stopped, PlayImage is 0 and PauseImage is 2, so neither branch runs and the click just
// refreshes the buttons.
void TYQVMediaPanel::tbPauseClick() {
    if (PlayImage == 1)
        player_->Pause();
    else if (PauseImage == 3)
        player_->Play();
    MediaPlayer1Notify();
}

void TYQVMediaPanel::tbStopClick() {
    player_->Stop();
    player_->SeekToStart();
    MediaPlayer1Notify();
    Timer1Timer();
}

// Callers read the state before they seek and pass it in. A player that was playing starts again
// at the new place, while a paused or stopped one is left silent.
void TYQVMediaPanel::AfterMove(bool wasPlaying) {
    if (wasPlaying) player_->Play();
    MediaPlayer1Notify();
    Timer1Timer();
}

void TYQVMediaPanel::tbBeginClick() {
    const bool playing = player_->State() == TMediaPlayer::kPlaying;
    player_->SeekToStart();
    AfterMove(playing);
}

void TYQVMediaPanel::tbEndClick() {
    const bool playing = player_->State() == TMediaPlayer::kPlaying;
    player_->SeekToEnd();
    AfterMove(playing);
}

void TYQVMediaPanel::tbBackClick() {
    const bool playing = player_->State() == TMediaPlayer::kPlaying;
    player_->Step(false);
    AfterMove(playing);
}

void TYQVMediaPanel::tvForwardClick() {
    const bool playing = player_->State() == TMediaPlayer::kPlaying;
    player_->Step(true);
    AfterMove(playing);
}

void TYQVMediaPanel::trbMediaChange(int position) {
    const bool playing = PlayImage == 1;
    if (playing) player_->Stop();
    player_->SetPosition(position);
    if (playing) player_->Play();
    MediaPlayer1Notify();
}

void TYQVMediaPanel::Timer1Timer() {
    // The track bar follows the player (also back to the start after Stop).
    moving_ = true;
    // The length goes first because the slider clamps its value to the range. A smaller maximum
    // can itself change the value, so moving_ covers this call too.
    trbMedia->setMaximum(static_cast<int>(player_->Length()));
    trbMedia->setValue(static_cast<int>(player_->Position()));
    moving_ = false;
}

}  // namespace qvx
