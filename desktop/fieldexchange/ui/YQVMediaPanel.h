// The small voice-note panel of the field-point table: a track bar and the
// player's buttons, opened next to the mouse over the grid and closed, with
// the sound stopped, by the first click outside it.
#pragma once

#include <QFrame>

#include <memory>
#include <string>

class QSlider;
class QTimer;
class QToolButton;

namespace qvx {

class TMediaPlayer;

class TYQVMediaPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 193, kHeight = 60;

    // The panel lives on the page (its parent); the player is the platform's or a test double.
    TYQVMediaPanel(std::unique_ptr<TMediaPlayer> player, QWidget* page);
    ~TYQVMediaPanel() override;

    // Places the panel at the page point (x, y), opens the file and plays it;
    // false when the player cannot open it.
    bool Open(const std::string& file, int x, int y);
    // Hides the panel and stops the sound.
    void Close();

    void tbPlayClick();
    void tbPauseClick();
    void tbStopClick();
    void tbBeginClick();
    void tbEndClick();
    void tbBackClick();
    void tvForwardClick();
    void trbMediaChange(int position);
    void Timer1Timer();
    // The player's state shown on the buttons.
    void MediaPlayer1Notify();

    TMediaPlayer& Player() const { return *player_; }
    QSlider* trbMedia;
    QToolButton *tbPlay, *tbPause, *tbStop, *tbBegin, *tbEnd, *tbBack, *tvForward;
    QTimer* Timer1;
    // The images the buttons show: Play 0/1 (1 playing), Pause 2/3 (3 paused), Stop 10/11.
    int PlayImage = 0, PauseImage = 2, StopImage = 10;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AfterMove(bool wasPlaying);
    std::unique_ptr<TMediaPlayer> player_;
    bool moving_ = false;
};

}  // namespace qvx
