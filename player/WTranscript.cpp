/*
 * Shows the captions of one lesson as a list of lines that can be searched and clicked. Lesson and
 * Clear both end in Show, which reads the chosen track into the timeline and calls Fill; Fill
 * rebuilds the rows and ends in Search, which has Line write each row's rich text. Afterwards
 * Position, Play and GoToHit just move the current cue or the current hit and redraw the lines
 * concerned. One number serves as index of a cue in the timeline, of its text in `plain` and of
 * its row in the list, so the three must be rebuilt together.
 */
#include "WTranscript.h"

#include "base/Globals.h"
#include "captions/WebVtt.h"
#include "model/LibraryText.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Line rewrites the first two at each change of a row; the direction is set once, when Fill makes
// the row.
enum Role {
    HtmlRole = Qt::UserRole + 1, // the line as rich text
    CurrentRole, // the current cue's line
    DirectionRole, // the track's Qt::LayoutDirection
};

// In pixels: this much left and right of the text, and half of it above and below, which is why
// sizeHint adds it once to the height.
constexpr int Padding = 6;

// Draws a line as rich text (the hits marked) in its track's direction, with the current cue's
// ground and the keyboard's focus mark.
class LineDelegate : public QStyledItemDelegate
{
public:
    explicit LineDelegate(QListWidget* list)
        : QStyledItemDelegate(list)
        , list(list)
    {
    }

    // Lays the line out anew at each call; no document is kept between paints.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // The painter goes on to other rows, so the shift to this row's corner must be undone
        // after drawing.
        painter->save();
        // Drawn before the text, which would otherwise lie under it; the colour is half
        // transparent, so the list's dark ground shows through.
        if (index.data(CurrentRole).toBool())
            painter->fillRect(option.rect, QColor(0xfe, 0x8d, 0x00, 0x90));
        QTextDocument doc;
        Prepare(&doc, index, option.rect.width(), option.font);
        painter->translate(option.rect.topLeft() + QPoint(Padding, Padding / 2));
        doc.drawContents(painter);
        painter->restore();
        // Drawn after restore, in the list's coordinates again. The pen is 2 pixels wide and
        // straddles its path, so the rectangle is drawn one pixel inside the row to keep the frame
        // from being cut.
        if (option.state & QStyle::State_HasFocus) {
            painter->save();
            painter->setPen(QPen(QColor(QLatin1String(FocusMark)), 2));
            painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
            painter->restore();
        }
    }

    // The height follows from how the text wraps, so it is measured with the same Prepare that
    // paint uses. A different set-up in one of the two would cut lines off or leave gaps.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The viewport's width, without the scroll bar, is the width a row really gets.
        const int width = list->viewport()->width();
        QTextDocument doc;
        Prepare(&doc, index, width, option.font);
        // Rounded up so that the last line keeps its lowest pixels: a text 33.2 high gives 34 + 6
        // = 40.
        return QSize(width, int(std::ceil(doc.size().height())) + Padding);
    }

private:
    // Sets up the document for both measuring and painting.
    static void Prepare(QTextDocument* doc, const QModelIndex& index, int width, const QFont& font)
    {
        const auto direction = Qt::LayoutDirection(index.data(DirectionRole).toInt());
        QTextOption text;
        text.setTextDirection(direction);
        // Without AlignAbsolute Qt mirrors left and right in right-to-left text, and AlignRight
        // would put a Farsi line on the left.
        text.setAlignment(Qt::AlignAbsolute
                          | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        // A word longer than the line is broken inside, since the list has no horizontal scroll
        // bar to reach its end.
        text.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        doc->setDefaultTextOption(text);
        doc->setDefaultFont(font);
        doc->setDocumentMargin(0);
        // A row 300 wide leaves 288 for the text. The floor of 20 covers a list that has no real
        // width yet: 0 - 12 would be negative, and a negative width can turn wrapping off.
        doc->setTextWidth(qMax(20, width - 2 * Padding));
        doc->setHtml(index.data(HtmlRole).toString());
    }

    QListWidget* list; // the parent: outlives the delegate
};

// Cuts a language tag at its first hyphen or underscore and lowers the case: "pt_BR" and "PT" both
// give "pt". A tag without either is kept whole.
QString Primary(const QString& tag)
{
    return tag.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
}

} // namespace

// Builds the widgets from top to bottom, then calls Clear, which touches nearly all of them and so
// has to come last.
WTranscript::WTranscript(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("transcript"));
    setAccessibleName(tr("Transcript"));
    setStyleSheet(QStringLiteral(
        "WTranscript {background: #1b1b1b} QLabel {color: #DDD} "
        "QListWidget {background: #1b1b1b; border: none; color: #EEE} "
        "QLineEdit {background: #FFF; color: #000; padding: 2px 4px} "
        "QPushButton {padding: 3px 10px 4px; background: #fe8d00; color: #FFF; border: none; "
        "border-radius: 3px} QPushButton:focus, QLineEdit:focus, QComboBox:focus "
        "{border: 2px solid #FFD400}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    tracks = new QComboBox(this);
    tracks->setAccessibleName(tr("Caption Track"));
    tracks->hide();
    layout->addWidget(tracks);
    // Reacts to the learner's pick: the panel's own changes of the box are made with its signals
    // blocked. The test on `chosen` spares reading the shown track again.
    connect(tracks, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index >= 0 && index != chosen)
            Show(index);
    });

    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    find = new QLineEdit(this);
    find->setPlaceholderText(tr("Find in Transcript"));
    find->setAccessibleName(tr("Find in Transcript"));
    find->setClearButtonEnabled(true);
    find->installEventFilter(this);
    bar->addWidget(find, 1);
    count = new QLabel(this);
    bar->addWidget(count);
    layout->addLayout(bar);
    connect(find, &QLineEdit::textChanged, this, &WTranscript::Search);

    follow = new QPushButton(tr("Follow"), this);
    follow->setToolTip(tr("Follow the Lesson"));
    follow->hide();
    layout->addWidget(follow, 0, Qt::AlignHCenter);
    // Following is switched on first, which also hides the button; the jump to the current line
    // does nothing while there is no current cue.
    connect(follow, &QPushButton::clicked, this, [this] {
        Follow(true);
        KeepInView(current);
    });

    list = new QListWidget(this);
    list->setAccessibleName(tr("Transcript"));
    list->setItemDelegate(new LineDelegate(list));
    // The current cue is marked through CurrentRole, not by selection; the keyboard's row still
    // moves without one.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // Rows are laid out again when the panel changes width, as their heights depend on it.
    list->setResizeMode(QListView::Adjust);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setWordWrap(true);
    list->setFocusPolicy(Qt::StrongFocus);
    // Keys arrive at the list but wheel turns at its viewport, so both are watched.
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    layout->addWidget(list, 1);
    connect(list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Play(list->row(item)); });
    // The scroll bar moved by the learner (a drag, its arrows, a page click); the panel's own
    // scrolling sets the value and triggers no action.
    connect(list->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        if (!scrolling)
            Follow(false);
    });

    message = new QLabel(this);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    layout->addWidget(message, 1);
    Clear();
}

// Tries one language on all the tracks before it turns to the next. With tracks "en" and "fa-IR",
// shown "fa" and interface "en" give 1; with shown empty the result is 0 through the interface's
// language; if neither matches, 0 is the fallback.
int WTranscript::Choose(const QList<CaptionTrack>& tracks, const QString& shown,
                        const QString& interface)
{
    if (tracks.isEmpty())
        return -1;
    for (const QString& lang : {shown, interface}) {
        if (lang.isEmpty())
            continue;
        for (int i = 0; i < tracks.size(); ++i)
            if (Primary(tracks[i].lang) == Primary(lang))
                return i;
    }
    return 0;
}

// Opening a lesson always turns following on again, whatever the learner did in the one before.
void WTranscript::Lesson(const QDir& course, const QList<CaptionTrack>& lessonTracks,
                         qint64 lengthMs, const QString& shown, const QString& interface)
{
    Q_ASSERT(QThread::currentThread() == thread());
    folder = course;
    all = lessonTracks;
    length = lengthMs;
    {
        // The box selects its first item by itself when it is added; unblocked, that would load
        // track 0 before Choose has decided.
        const QSignalBlocker block(tracks);
        tracks->clear();
        for (const CaptionTrack& track : all)
            tracks->addItem(track.label);
    }
    tracks->setVisible(all.size() > 1);
    Follow(true);
    Show(Choose(all, shown, interface));
}

// The tracks are emptied before Show(-1), which then drops the cues, empties the list and puts the
// message in its place.
void WTranscript::Clear()
{
    all.clear();
    {
        const QSignalBlocker block(tracks);
        tracks->clear();
    }
    tracks->hide();
    Follow(true);
    Show(-1);
}

CaptionTrack WTranscript::Track() const
{
    return chosen >= 0 && chosen < all.size() ? all.at(chosen) : CaptionTrack();
}

// Makes `track` the chosen one and reads its file; -1 means none. The timeline is emptied first,
// so when the file is missing or unreadable Fill finds no cues and shows the message instead of
// the old track's lines.
void WTranscript::Show(int track)
{
    chosen = track;
    timeline = CueTimeline();
    if (chosen >= 0) {
        // Keeps the box in step when the choice came from code, without its handler calling Show
        // again.
        const QSignalBlocker block(tracks);
        tracks->setCurrentIndex(chosen);
    }
    QString error;
    if (chosen < 0) {
        message->setText(tr("This lesson has no captions."));
    } else if (!QFile::exists(all[chosen].PathIn(folder))) {
        message->setText(tr("Loading the captions..."));
        // The panel stays on the loading message until Reload is called.
        emit Missing(all[chosen].file);
    } else if (!all[chosen].Load(folder, length, &timeline, &error)) {
        message->setText(tr("The captions of this lesson could not be read."));
    }
    Fill();
}

// Does nothing once cues are on show, so a late call can't throw away the learner's place and
// search hits. A file that exists is read even when `failed` is set; the failure message is for a
// file still absent.
void WTranscript::Reload(bool failed)
{
    if (chosen < 0 || !timeline.IsEmpty())
        return;
    if (QFile::exists(all[chosen].PathIn(folder)))
        Show(chosen);
    else if (failed)
        message->setText(tr("The captions of this lesson could not be fetched."));
}

// Rebuilds the rows from the timeline, and swaps list and message depending on whether there are
// cues.
void WTranscript::Fill()
{
    list->clear();
    plain.clear();
    // The new rows carry no mark, so the next Position has to see a change and mark its line.
    current = -1;
    const bool empty = timeline.IsEmpty();
    list->setVisible(!empty);
    message->setVisible(empty);
    find->setEnabled(!empty);
    // Hides the member of the same name: here it is the text of the whole track, so that one
    // direction is found for all lines rather than one for each.
    QString all;
    for (const Cue& cue : timeline.Cues()) {
        plain.append(WebVtt::Plain(cue.text));
        all += plain.last() + QLatin1Char('\n');
    }
    // The track reads in the direction of its text: a Farsi one right to left.
    const Qt::LayoutDirection direction = LibraryText::DirectionOf(all);
    list->setLayoutDirection(direction);
    for (int i = 0; i < plain.size(); ++i) {
        // Made with the list as parent, the item is appended to it and owned by it; list->clear()
        // deletes it.
        auto* item = new QListWidgetItem(list);
        const QString time = LibraryText::Duration(int(timeline.At(i).start / 1000));
        QString line = plain[i];
        // The break goes from the row's plain text alone. `plain` keeps it, because the hits'
        // spans count characters there and LineHtml draws it as a line break.
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        item->setData(Qt::DisplayRole, line);
        item->setData(Qt::AccessibleTextRole, QString(time + QLatin1Char(' ') + line));
        item->setData(DirectionRole, int(direction));
    }
    // Needed without a query too, since it is what gives the rows their rich text. A query still
    // in the field is run on the new cues.
    Search();
}

// Collects the hits that fall in this cue and marks them, the current one in a stronger colour.
QString WTranscript::LineHtml(int cue) const
{
    QVector<CaptionSearch::Span> spans;
    int strong = -1;
    for (int i = 0; i < hits.size(); ++i) {
        if (hits[i].cue != cue)
            continue;
        if (i == hit)
            strong = spans.size();
        spans.append(hits[i].span);
    }
    const QString time = LibraryText::Duration(int(timeline.At(cue).start / 1000));
    QString text = CaptionSearch::Marked(
        plain.at(cue), spans, QStringLiteral("<span style='background: #FFD400; color: #000'>"),
        QStringLiteral("</span>"), strong,
        QStringLiteral("<span style='background: #FF5A00; color: #FFF'>"));
    // Done after marking, as the longer tag would shift the places the spans point to. The
    // two-argument arg below fills both places in one pass, so a "%1" within the caption stays as
    // it is.
    text.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    // The time keeps its digits' order on the line's leading side.
    return QStringLiteral("<span style='color: #999'>&#x2066;%1&#x2069;</span>&nbsp;&nbsp;%2")
        .arg(time, text);
}

// Brings one row up to date with `current`, `hits` and `hit`, which must be set before the call.
// Numbers out of range are ignored, so callers may pass the -1 of "none before".
void WTranscript::Line(int cue)
{
    if (cue < 0 || cue >= list->count())
        return;
    QListWidgetItem* item = list->item(cue);
    item->setData(HtmlRole, LineHtml(cue));
    item->setData(CurrentRole, cue == current);
    item->setData(Qt::AccessibleDescriptionRole, cue == current ? tr("Now Playing") : QString());
}

// Runs at each change of the field and after each Fill.
void WTranscript::Search()
{
    hits.clear();
    hit = -1;
    const QString query = find->text();
    for (int i = 0; i < plain.size(); ++i)
        for (const CaptionSearch::Span& span : CaptionSearch::Find(plain[i], query))
            hits.append({i, span});
    // Every row is written again, since hits of the previous query may be in lines that have none
    // now.
    for (int i = 0; i < list->count(); ++i)
        Line(i);
    if (query.trimmed().isEmpty())
        count->clear();
    else if (hits.isEmpty())
        count->setText(tr("No Matches"));
    else
        GoToHit(0);
}

// Takes any number and wraps it round, so callers simply pass hit + 1 or hit - 1.
void WTranscript::GoToHit(int index)
{
    if (hits.isEmpty())
        return;
    const int before = hit >= 0 ? hits[hit].cue : -1;
    // With 5 hits, 5 becomes 0 and -1 becomes 4. The second addition is there because C++ gives a
    // negative remainder for a negative number.
    hit = (index % hits.size() + hits.size()) % hits.size();
    // Redrawn after `hit` has moved, so the line left behind loses the strong colour.
    Line(before);
    Line(hits[hit].cue);
    count->setText(tr("%1 of %2").arg(hit + 1).arg(hits.size()));
    // The learner looks at a hit now, not at the lesson's moment.
    Follow(false);
    KeepInView(hits[hit].cue);
}

// Calls within the same cue end early, so frequent position reports cost no redrawing.
void WTranscript::Position(qint64 ms)
{
    if (timeline.IsEmpty())
        return;
    const int now = timeline.Current(ms);
    if (now == current)
        return;
    const int before = current;
    // Set before the two lines are redrawn: Line compares with it to take the mark from one and
    // give it to the other.
    current = now;
    Line(before);
    Line(current);
    if (following)
        KeepInView(current);
}

// The button stays hidden while there are no cues, as there is nothing to follow.
void WTranscript::Follow(bool on)
{
    following = on;
    follow->setVisible(!on && !timeline.IsEmpty());
}

void WTranscript::KeepInView(int cue)
{
    if (cue < 0 || cue >= list->count())
        return;
    // Tells the scroll bar's handler that this movement is not the learner's, so it doesn't end
    // following.
    scrolling = true;
    list->scrollToItem(list->item(cue), QAbstractItemView::PositionAtCenter);
    scrolling = false;
}

// Reached by a click and by Enter; the latter passes -1 when the list has no current row.
void WTranscript::Play(int cue)
{
    if (cue < 0 || cue >= timeline.Size())
        return;
    // The chosen line becomes the current one at once; the panel follows from there.
    const int before = current;
    // When playback then reports this same cue, Position finds nothing to change.
    current = cue;
    Line(before);
    Line(cue);
    Follow(true);
    emit SeekTo(timeline.At(cue).start);
}

// Returning true keeps an event from the watched widget, false lets it have it. Escape is tested
// before the widgets are told apart, so it works in the field and in the list alike.
bool WTranscript::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list->viewport() && event->type() == QEvent::Wheel) {
        Follow(false); // scrolled by hand
        // The list still gets the turn and does the scrolling.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        emit Leave();
        return true;
    }
    if (watched == find) {
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
            // From the last hit this goes on to the first, and Up from the first goes to the last.
            GoToHit(hit + 1);
            return true;
        case Qt::Key_Up:
            GoToHit(hit - 1);
            return true;
        default:
            // Typing and editing stay with the field.
            return false;
        }
    }
    if (watched != list)
        return QFrame::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Play(list->currentRow());
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        Follow(false); // moving through the lines by hand
        // The list itself moves the row.
        return false;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Left to Qt, which moves the focus to the next or previous widget.
        return false;
    default:
        // Every other key is the player's (Space, Left, Right, the brackets, T): the list
        // would take letters for its own search.
        if (QWidget* top = window(); top != this)
            QCoreApplication::sendEvent(top, event);
        // Eaten here even if the window made no use of it, so the list never sees it.
        return true;
    }
}
