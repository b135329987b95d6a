/*
 * Shows the pictures and the voice note of one field object and drives the note through the
 * TMediaPlayer interface. Database rows become a TMediaSet in PairMediaRows, ShowMediaSet stores
 * it and picks the first pair, and Reload opens the note and fills both picture boxes. The
 * transport handlers act on the player only while loaded_ is set and finish in RefreshButtons,
 * which turns the player's state into the image numbers that the Play and Pause handlers read
 * back. State changes inside the player reach RefreshButtons through Notify.
 */
#include "MediaForm.h"

#include "core/ProgramDatabase.h"
#include "core/ProgramRecordset.h"
#include "maps/FieldObjects.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

namespace qvx {

namespace {

// Qt Multimedia's player, made on the first note: a machine without an
// audio output (or without the platform's media plugins) gets no player,
// and the note stays closed.
class QtMediaPlayer : public TMediaPlayer {
public:
    bool Open(const std::string& path) override {
        if (!Make()) return false;
        player_->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
        return player_->error() == QMediaPlayer::NoError;
    }
    void Close() override {
        if (!player_) return;
        player_->stop();
        // An empty source makes the player let go of the file, which stop() alone does not do.
        player_->setSource(QUrl());
    }
    void Play() override {
        if (player_) player_->play();
    }
    void Stop() override {
        if (player_) player_->stop();
    }
    void Pause() override {
        if (!player_) return;
        if (player_->playbackState() == QMediaPlayer::PausedState)
            player_->play();
        else
            player_->pause();
    }
    void SeekToStart() override {
        if (player_) player_->setPosition(0);
    }
    void SeekToEnd() override {
        if (player_) player_->setPosition(player_->duration());
    }
    // A step is a tenth of the note, at least a second.
    void Step(bool forward) override {
        // A 45000 ms note moves by 4500 ms; a 6000 ms note would give 600, so it moves by 1000.
        // The clamp keeps the result inside the note: a step back from 500 ms lands on 0.
        if (!player_) return;
        const int64_t step = std::max<int64_t>(1000, player_->duration() / 10);
        player_->setPosition(std::clamp<int64_t>(player_->position() + (forward ? step : -step), 0, player_->duration()));
    }
    void SetPosition(int64_t ms) override {
        if (player_) player_->setPosition(ms);
    }
    int64_t Length() const override { return player_ ? player_->duration() : 0; }
    int64_t Position() const override { return player_ ? player_->position() : 0; }
    Mode State() const override {
        if (!player_) return kStopped;
        switch (player_->playbackState()) {
            case QMediaPlayer::PlayingState:
                return kPlaying;
            case QMediaPlayer::PausedState:
                return kPaused;
            default:
                return kStopped;
        }
    }

private:
    // A failed attempt leaves player_ null, so the next Open looks for an output again. The other
    // methods test player_ and do nothing, or report 0 or kStopped, until one attempt succeeds.
    bool Make() {
        if (player_) return true;
        if (QMediaDevices::audioOutputs().isEmpty()) return false;
        output_ = std::make_unique<QAudioOutput>();
        player_ = std::make_unique<QMediaPlayer>();
        player_->setAudioOutput(output_.get());
        // Notify is read when the signal arrives, not when the connection is made, so the form may
        // set or clear it at any time.
        QObject::connect(player_.get(), &QMediaPlayer::playbackStateChanged, [this] {
            if (Notify) Notify();
        });
        return true;
    }
    // QMediaPlayer does not own its audio output, so it is held here. Declared before player_, it
    // is destroyed after it, and the player never points at a deleted output.
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
};

// The character n places from the end (1 the last); 0 when the name is shorter.
char FromEnd(const std::string& s, size_t n) { return s.size() >= n ? s[s.size() - n] : '\0'; }

}  // namespace

std::unique_ptr<TMediaPlayer> CreateQtMediaPlayer() { return std::make_unique<QtMediaPlayer>(); }

// Relies on a new TMediaSet holding one empty pair, so back() is valid from the first picture on.
// The names ABC2_P.jpg, ABC2_M.jpg and ABC1_P.jpg have the keys 2, 2 and 1 and give two pairs: the
// first with both pictures, the second with only First filled. Rows of other types are skipped.
TMediaSet PairMediaRows(const std::vector<TMediaRow>& rows) {
    TMediaSet set;
    bool anyPicture = false;
    char key = 0;
    for (const TMediaRow& r : rows) {
        const std::string file = r.Path + r.Name;
        if (r.Type == 10) {
            set.Audio = file;
        } else if (r.Type == 9) {
            const char k = r.Name.size() >= 4 ? r.Name[3] : '\0';
            // The key is compared with the previous picture's only, so pictures of one pair must
            // be neighbours in the input. anyPicture keeps the first picture from opening a second
            // pair and leaving an empty one in front.
            if (anyPicture && k != key) set.Pairs.emplace_back();
            anyPicture = true;
            key = k;
            TPicturePair& pair = set.Pairs.back();
            const char mark = FromEnd(r.Name, 5);
            // A name without a mark takes First if that is still free, otherwise Second. A further
            // unmarked picture with the same key replaces Second.
            if (mark == 'P')
                pair.First = file;
            else if (mark == 'M' || !pair.First.empty())
                pair.Second = file;
            else
                pair.First = file;
        }
    }
    return set;
}

// The player must not be null, since Notify is set through it without a test. The widgets are
// children of the form and are deleted by Qt; the player belongs to player_.
TQVX_MediaForm::TQVX_MediaForm(std::unique_ptr<TMediaPlayer> player, QWidget* owner)
    : TQVX_MLang_Form(owner, true), player_(std::move(player)) {
    setObjectName("QVX_MediaForm");
    setWindowTitle("Media");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* pictures = new QHBoxLayout;
    TntPanel3 = new QWidget(this);
    TntPanel3->setObjectName("TntPanel3");
    auto* first = new QVBoxLayout(TntPanel3);
    first->setContentsMargins(0, 0, 0, 0);
    auto picture = [this](QLabel*& l, const char* name, QWidget* parent) {
        l = new QLabel(parent);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumSize(80, 60);
        l->setScaledContents(false);
        l->setAutoFillBackground(true);
    };
    picture(Image321, "Image321", TntPanel3);
    first->addWidget(Image321);
    picture(Image322, "Image322", this);
    pictures->addWidget(TntPanel3, 1);
    pictures->addWidget(Image322, 1);
    layout->addLayout(pictures, 1);
    trbImage = new QSlider(Qt::Horizontal, this);
    trbImage->setObjectName("trbImage");
    trbImage->hide();
    layout->addWidget(trbImage);
    auto* controls = new QHBoxLayout;
    auto button = [&](QToolButton*& b, const char* name, const char* caption) {
        b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(caption);
        controls->addWidget(b);
    };
    button(tbPlay, "tbPlay", "Play");
    button(tbPause, "tbPause", "Pause");
    button(tbStop, "tbStop", "Stop");
    button(tbBegin, "tbBegin", "Begin");
    button(tbBack, "tbBack", "Back");
    button(tvForward, "tvForward", "Forward");
    button(tbEnd, "tbEnd", "End");
    trbMedia = new QSlider(Qt::Horizontal, this);
    trbMedia->setObjectName("trbMedia");
    controls->addWidget(trbMedia, 1);
    button(Button1, "Button1", "...");
    layout->addLayout(controls);
    Timer1 = new QTimer(this);
    Timer1->setInterval(200);

    connect(tbPlay, &QToolButton::clicked, this, [this] { tbPlayClick(); });
    connect(tbPause, &QToolButton::clicked, this, [this] { tbPauseClick(); });
    connect(tbStop, &QToolButton::clicked, this, [this] { tbStopClick(); });
    connect(tbBegin, &QToolButton::clicked, this, [this] { tbBeginClick(); });
    connect(tbEnd, &QToolButton::clicked, this, [this] { tbEndClick(); });
    connect(tbBack, &QToolButton::clicked, this, [this] { tbBackClick(); });
    connect(tvForward, &QToolButton::clicked, this, [this] { tvForwardClick(); });
    // valueChanged also fires when the code sets the value, so ShowMediaSet has to block it. The
    // media bar uses sliderMoved, which comes only from dragging, so setting its value from the
    // timer or from Reload does not seek in the note.
    connect(trbImage, &QSlider::valueChanged, this, [this](int v) { trbImageChange(v); });
    connect(trbMedia, &QSlider::sliderMoved, this, [this](int v) { trbMediaChange(v); });
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (loaded_ && player_->State() == TMediaPlayer::kPlaying) {
            const QSignalBlocker block(trbMedia);
            trbMedia->setValue(static_cast<int>(player_->Position()));
        }
    });
    // The chosen file replaces the note in media_ only, and an empty answer means the choice was
    // cancelled. Reload also redraws the current pair.
    connect(Button1, &QToolButton::clicked, this, [this] {
        const std::string file = ChooseAudioFile ? ChooseAudioFile() : QFileDialog::getOpenFileName(this, "Open").toStdString();
        if (file.empty()) return;
        media_.Audio = file;
        Reload();
    });
    player_->Notify = [this] { RefreshButtons(); };
    Timer1->start();
    RefreshButtons();
}

// Notify is cleared before Close, because closing a playing note changes its state and would call
// back into a form that is being destroyed.
TQVX_MediaForm::~TQVX_MediaForm() {
    if (player_) {
        player_->Notify = nullptr;
        player_->Close();
    }
}

// An object without a database gives no rows, and the page is then shown empty. The descending
// order by name brings the pictures of a pair together for PairMediaRows.
void TQVX_MediaForm::ShowMedia(TQMV_ID* object) {
    // Receivers, maps, layers and composite objects have no media of their own.
    if (!object || !IsFieldElement(object)) return;
    std::vector<TMediaRow> rows;
    if (object->Database) {
        auto rs = object->Database->OpenRecordsetBound(
            "SELECT Name, Path, Type FROM AldoraResources WHERE AldoraResources.PointID = ? ORDER BY AldoraResources.Name DESC",
            {dao::Variant(object->ID)});
        for (; !rs->Eof(); rs->MoveNext()) rows.push_back({rs->GetString("Name"), rs->GetString("Path"), rs->GetInteger("Type")});
    }
    ShowMediaSet(PairMediaRows(rows));
}

void TQVX_MediaForm::ShowMediaSet(const TMediaSet& set) {
    media_ = set;
    // A caller may hand over a set without pairs; front() below and the slider's maximum of size
    // minus one both need at least one.
    if (media_.Pairs.empty()) media_.Pairs.emplace_back();
    {
        // Unblocked, a changed slider value would run trbImageChange and load the media a second
        // time. Three pairs give the range 0 to 2; a single pair hides the slider.
        const QSignalBlocker block(trbImage);
        trbImage->setVisible(media_.Pairs.size() >= 2);
        trbImage->setMaximum(static_cast<int>(media_.Pairs.size()) - 1);
        trbImage->setValue(0);
    }
    current_ = media_.Pairs.front();
    player_->Close();
    Reload();
    // The height is adapted on the first call only, even if that call had no picture. Only a
    // picture wider than high counts: 400 by 300 on a page 800 wide gives 300 / 400 * 800 / 1.5 =
    // 400.
    if (firstShow_) {
        firstShow_ = false;
        const QPixmap p = Image321->pixmap();
        const int width = PageWidth ? PageWidth() : this->width();
        if (!p.isNull() && p.width() > p.height() && SetPageHeight)
            SetPageHeight(static_cast<int>(std::lround(static_cast<double>(p.height()) / p.width() * width / 1.5)));
    }
}

// Fills Image321 and Image322 in turn, so the calls must come in pairs, first picture first. The
// turn passes on even when the file is missing or unreadable; otherwise the second picture would
// land in the first box.
void TQVX_MediaForm::LoadPicture(const std::string& path) {
    QLabel* box = firstBox_ ? Image321 : Image322;
    QPixmap picture;
    if (!path.empty() && std::filesystem::exists(path)) picture.load(QString::fromStdString(path));
    if (picture.isNull())
        box->clear();
    else
        box->setPixmap(picture.scaled(box->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
    firstBox_ = !firstBox_;
}

void TQVX_MediaForm::Reload() {
    Image321->clear();
    Image322->clear();
    // Cleared before Close, so that a state change reported while closing finds no note and leaves
    // the buttons disabled.
    loaded_ = false;
    player_->Close();
    trbMedia->setValue(0);
    // Open is tried only for a file that exists. The slider counts in milliseconds, as the player
    // does.
    if (!media_.Audio.empty() && std::filesystem::exists(media_.Audio) && player_->Open(media_.Audio)) {
        loaded_ = true;
        trbMedia->setMaximum(static_cast<int>(player_->Length()));
    }
    RefreshButtons();
    firstBox_ = true;
    LoadPicture(current_.First);
    LoadPicture(current_.Second);
}

// PlayImage 1 means playing and PauseImage 3 means paused; the click handlers decide by these
// numbers. Pausing does not touch StopImage, so it stays 11 after playing and returns to 10 on
// stop.
void TQVX_MediaForm::RefreshButtons() {
    const TMediaPlayer::Mode mode = loaded_ ? player_->State() : TMediaPlayer::kStopped;
    if (mode == TMediaPlayer::kPlaying)
        PlayImage = 1, StopImage = 11, PauseImage = 2;
    else if (mode == TMediaPlayer::kPaused)
        PlayImage = 0, PauseImage = 3;
    else
        PlayImage = 0, StopImage = 10, PauseImage = 2;
    for (QToolButton* b : {tbPlay, tbPause, tbStop, tbBegin, tbEnd, tbBack, tvForward}) b->setEnabled(loaded_);
    tbPlay->setText(PlayImage == 1 ? "Playing" : "Play");
    tbPause->setDown(PauseImage == 3);
}

void TQVX_MediaForm::tbPlayClick() {
    if (!loaded_) return;
    // Play works as a toggle: during playback it pauses, otherwise it starts or resumes.
    if (PlayImage == 1)
        player_->Pause();
    else
        player_->Play();
    RefreshButtons();
}

void TQVX_MediaForm::tbPauseClick() {
    if (!loaded_) return;
    // When the note is stopped neither case holds, so Pause does nothing.
    if (PlayImage == 1)
        player_->Pause();
    else if (PauseImage == 3)
        player_->Play();
    RefreshButtons();
}

void TQVX_MediaForm::tbStopClick() {
    if (!loaded_) return;
    player_->Stop();
    player_->SeekToStart();
    RefreshButtons();
}

// The last step of each seek. The caller reads the playing state before it moves the position, so
// a note that was playing goes on from the new place and a paused or stopped one stays silent.
void TQVX_MediaForm::AfterMove(bool wasPlaying) {
    if (wasPlaying) player_->Play();
    RefreshButtons();
}

void TQVX_MediaForm::tbBeginClick() {
    if (!loaded_) return;
    const bool playing = player_->State() == TMediaPlayer::kPlaying;
    player_->SeekToStart();
    AfterMove(playing);
}

void TQVX_MediaForm::tbEndClick() {
    if (!loaded_) return;
    const bool playing = player_->State() == TMediaPlayer::kPlaying;
    player_->SeekToEnd();
    AfterMove(playing);
}

void TQVX_MediaForm::tbBackClick() {
    if (!loaded_) return;
    const bool playing = player_->State() == TMediaPlayer::kPlaying;
    player_->Step(false);
    AfterMove(playing);
}

void TQVX_MediaForm::tvForwardClick() {
    if (!loaded_) return;
    const bool playing = player_->State() == TMediaPlayer::kPlaying;
    player_->Step(true);
    AfterMove(playing);
}

void TQVX_MediaForm::trbMediaChange(int position) {
    if (!loaded_) return;
    const bool playing = player_->State() == TMediaPlayer::kPlaying;
    // Playback is halted while the position changes, and AfterMove starts it again.
    if (playing) player_->Stop();
    player_->SetPosition(position);
    AfterMove(playing);
}

// Changing the pair reloads the note as well, so one that is playing stops and its slider returns
// to 0.
void TQVX_MediaForm::trbImageChange(int position) {
    if (position < 0 || static_cast<size_t>(position) >= media_.Pairs.size()) return;
    current_ = media_.Pairs[static_cast<size_t>(position)];
    player_->Close();
    Reload();
}

void TQVX_MediaForm::showEvent(QShowEvent* e) {
    firstBox_ = true;
    TQVX_MLang_Form::showEvent(e);
}

}  // namespace qvx
