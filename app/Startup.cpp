/*
 * Brings the player from process start to its event loop and back down. Run keeps the order the
 * other steps depend on: the application name and DPI attributes come before the QApplication, the
 * stored vgpu flag is read straight from the database file before the platform loads, and the
 * database fills CONFS before the language, the translation and the window use it. When the
 * database does not open, Run shows the failure dialog and ends with its result. At the end the
 * window goes first, then the translator, then the application object.
 */
#include "Startup.h"

#include "base/Configs.h"
#include "base/Database.h"
#include "base/Globals.h"
#include "widgets/MVideo.h"
#include "widgets/WDialog.h"
#include "window/Win.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QOpenGLContext>
#include <QThread>
#include <QTranslator>
#include <QVBoxLayout>

namespace {
// Theme colours.
const char* const SideGround = "#031415";
// Fills %2 in the style sheet, so one change recolours the side head, checked indicators, selected
// rows and the border of focused text fields together.
const char* const Accent = "#0c2c96";
const char* const Positive = "#00aa1b";
const char* const Destructive = "#e40d41";
} // namespace

void Startup::BeforeApplication()
{
    QThread::currentThread()->setPriority(QThread::TimeCriticalPriority);
    // Names the data folder (Database::FilePath) before the application object exists.
    QCoreApplication::setApplicationName(QStringLiteral("QuillonPlayer"));
    // Qt takes both scaling settings into account only if they are set before the application
    // object exists, so they cannot move to Prepare.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // Whole scale factors only: a screen at 1.25 is drawn at 1, one at 1.5 at 2.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

void Startup::AfterApplication()
{
    // The X11 platform reads QT_XCB_GL_INTEGRATION once, when its OpenGL support is first
    // asked about (here, or else at the first window); after that the variable only leaks
    // into every program the player starts (other Qt programs would start without OpenGL).
    QOpenGLContext::supportsThreadedOpenGL();
    MVideo::ForgetEnvironment();
}

void Startup::Prepare(QApplication& app)
{
    // A font that fails to register is ignored; the style falls back to the platform font.
    for (const char* font : {":/font/fn.ttf", ":/font/fb.ttf", ":/font/ft.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // The data folder is derived from this name, so it has to equal the one set in
    // BeforeApplication: otherwise Run would read vgpu from one folder and open the database in
    // another.
    QCoreApplication::setApplicationName(QStringLiteral("QuillonPlayer"));
    QCoreApplication::setApplicationVersion(QStringLiteral("5.3.3.33"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/skin/icon")));
    QPalette palette = QApplication::palette();
    // Some Qt styles draw disabled text twice, with a shifted copy in the Light colour; full
    // transparency hides that copy.
    palette.setBrush(QPalette::Disabled, QPalette::Light, QColor(0, 0, 0, 0));
    QApplication::setPalette(palette);
    app.setStyleSheet(StyleSheet());
}

// Builds one text with the markers %1 to %5 and fills them at the end; a marker may occur many
// times, as %2 does. A literal percent sign, as in "80%)", must not be followed by a digit, or it
// would be read as a marker.
QString Startup::StyleSheet()
{
    QString s = QStringLiteral(
        "Win{background: #000; border: 0px}"
        "WSide{background: %1}"
        "#SHead{background: %2}"
        "#SHead QLabel{color: #FFF; font-size: 17px; font-weight:bold}"
        "QToolTip{font-family: zrfont; font-size: 12px; background: #222; color: #FFF; "
        "padding: 2px}"
        "QLabel, QPushButton, QCheckBox, QRadioButton{color: #FFF; font-family: zrfont; "
        "font-size: 14px; padding: 0; border: none; outline: none; margin: 0}"
        "QCheckBox::indicator{border: 2px solid #FFF; border-radius: 3px; background-color: #EEE; "
        "width: 10px; height: 10px; margin-left: 2px}"
        "QCheckBox::indicator:checked{background-color: %2}"
        "QGroupBox{border: 0; padding: 0; margin: 0}"
        "QRadioButton::indicator{border: 2px solid #FFF; border-radius: 7px; background-color: "
        "#FFF; width: 10px; height: 10px}"
        "QRadioButton::indicator::checked{background-color: %2}"
        "QLineEdit, QTextEdit, QTimeEdit{padding: 0px; font-family: zrfont; font-size: 14px; "
        "background: transparent; color: #FFF; border: 1px solid #777; border-radius: 3px;}"
        "QTimeEdit:focus, QLineEdit:focus, QTextEdit:focus{border: 1px solid %2;}"
        "QTimeEdit::up-arrow{image: url(:/img/arw_up.png)}"
        "QTimeEdit::down-arrow{image: url(:/img/arw_down.png)}"
        "#search QLineEdit{border-top: 0; border-right: 0; border-left: 0px; border-bottom: 1px "
        "solid #FFF; border-radius: 0; color: #FFF; padding-bottom: 5px}"
        "#search QLineEdit::focus{border-top: 0; border-right: 0; border-left: 0px; "
        "border-bottom: 1px solid #FFF; border-radius: 0;}"
        "QComboBox{font-size: 14px; padding: 4px; border: 1px solid #999; background: #FFF; "
        "color: #444}"
        "QComboBox:disabled{background: #CCC; color: #777}"
        "QComboBox::drop-down{width: 28px; height: 28px; border: 0}"
        "QComboBox::down-arrow{image: url(:/img/arrow_b.svg); width: 12px; height: 12px}"
        "QComboBox QAbstractItemView{selection-background-color: %2; selection-color: #FFF; "
        "border: 1px solid #999; background: #FFF; color: #444}"
        "QComboBox QAbstractItemView QScrollBar{background: #FFF}"
        "QComboBox QAbstractItemView QScrollBar::handle{background: #888}"
        "QScrollArea{background: transparent}"
        "QScrollArea > QWidget > QWidget{background: transparent}"
        "QScrollBar:horizontal{height: 2px; margin: 0}"
        "QScrollBar:vertical{width: 2px; margin: 0}"
        "QScrollBar::handle{background: #777}"
        "QScrollBar::add-line, QScrollBar::sub-line{border: 0; height: 0}"
        "QScrollBar::up-arrow, QScrollBar::down-arrow{border: 0; width: 0; height: 0}"
        "QScrollBar::add-page, QScrollBar::sub-page{background: none}"
        "QTextBrowser{background: #FFF; color: #000; border: 0; padding-top: 10px}"
        "QTextBrowser:focus{border: 0}"
        "QTextBrowser QScrollBar::handle{background: %2}"
        "QSlider{height: 12px}"
        "QSlider::groove:horizontal{background: #777; height: 2px}"
        "QSlider::handle{width: 0; height: 0; margin-top: -5px; margin-bottom: -5px; "
        "border-radius: 6px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #d5d7e5, "
        "stop:1 #515ba4)}"
        "QSlider::handle:hover{width: 12px; height: 12px}"
        "QDialog{background-color: #222}"
        "QDialog > #head{padding: 7px; border-bottom: 1px solid #000; background: #222}"
        "QDialog > #btns{background: #000; padding-top: 1px;}"
        "QDialog > #btns QPushButton{color: #FFF; padding: 7px 0 10px; background: #222;}"
        "QDialog > #btns QPushButton::disabled{color: #AAA}"
        "QListWidget{border: none; show-decoration-selected: 0; outline: 0; font-family: zrfont; "
        "font-size: 15px; color: #FFF; background: transparent}"
        "QListWidget:item{border: none; outline: none; height: 35px; padding-left: 7px}"
        "QListWidget:item:selected{background: %2}"
        "QMenu{background-color: #222; padding: 1px}"
        "QMenu QFrame{background-color: #222}"
        "QMenu QLabel{color: #FFF; padding: 4px 50px 6px 5px; font-family: zrfont}"
        "QMenu QLabel:hover{background: %2}"
        "QMenu::item{color: #FFF; padding: 4px 50px 6px 5px; font-family: zrfont}"
        "QMenu::item:selected{background: %2}"
        "QSizeGrip{image: url(:/img/grip.svg); width: 16px; height: 16px}"
        "MError{background: rgba(0, 0, 0, 80%)}"
        "MError #Foot{border-radius: 5px; background: #DDD}"
        "MError #Btns{border-radius: 5px; background: #000}"
        "MError QPushButton{padding-top: 3px; padding-bottom: 5px; background: #DDD; color: #000; "
        "font-size: 13px}"
        "MLoad{background: rgba(0, 0, 0, 80%)}"
        "MLoad QPushButton{padding-top: 3px; padding-bottom: 5px; background: #DDD; color: #000; "
        "font-size: 13px; border-radius: 5px}"
        "#Body{background: #000}"
        "#submit{border-radius:5px; background: %3}"
        "#submit QLabel{font-weight: bold; color: #FFF}"
        "#reset{background: %4; font-weight: bold; color: #FFF; border-radius: 5px; padding-top: "
        "3px; padding-bottom: 6px; margin-top:15px}"
        "#error{color: %4}"
        "#main QLabel{color: #FFF}"
        "#sect{border-bottom: 1px solid #777; font-size: 16px; font-weight:bold; margin-bottom: "
        "5px; color: #FFF}"
        "#name{font-size: 14px; color: #FFF}"
        "#time{font-size: 11px; color: #FFF}"
        "#desc{font-size: 13px; color: #FFF}"
        "#course #name{font-size: 14px; font-weight: bold;}"
        "#pub{font-size: 13px; font-weight:bold; color: #FFF}"
        "#size{font-size: 13px; font-weight:bold; color: #FFF}"
        "WSegment > #head > #name{font-size: 15px; font-weight: bold}"
        // The keyboard's focus: buttons, boxes and sliders reached with Tab carry the mark.
        "QPushButton:focus, QComboBox:focus{border: 2px solid %5}"
        "QCheckBox:focus, QRadioButton:focus{color: %5}"
        "QSlider:focus::groove:horizontal{background: %5}");
    // The style sheet names the font family "zrfont"; it is the family registered as "zuvado".
    s.replace(QLatin1String("zrfont"), QLatin1String("zuvado"));
    // The arguments follow the marker numbers, so %1 takes SideGround: "WSide{background: %1}"
    // turns into "WSide{background: #031415}". The single call replaces all five markers in one
    // pass.
    return s.arg(QLatin1String(SideGround), QLatin1String(Accent), QLatin1String(Positive),
                 QLatin1String(Destructive), QLatin1String(FocusMark));
}

bool Startup::OpenDatabase(const QString& file)
{
    if (!Database::Open(file))
        return false;
    // The schema comes first: Load reads the configs table, and the Configs constructor takes its
    // query from the connection opened above.
    Database::CreateOrUpgrade();
    auto* configs = new Configs; // lives until the process ends
    configs->Load();
    CONFS = configs;
    return true;
}

int Startup::DatabaseFailure()
{
    WDialog dialog(nullptr);
    // A database that cannot be read would end every start here: the reset keeps the damaged
    // file beside a new, empty one and starts the program again.
    // A restart only when the file was set aside: otherwise it would meet the same failure.
    dialog.Button(QObject::tr("Reset APP"), [] {
        // Open closed its connection when its probe failed, so this process no longer holds the
        // file while it is renamed. An empty path means nothing was renamed.
        if (!Database::SetAside(Database::FilePath()).isEmpty())
            Restart();
    });
    dialog.Button(QObject::tr("Close APP"), nullptr);
    dialog.Message(QLatin1String("<div>") + QObject::tr("DbErr.") + QLatin1String("</div>"), false);
    return dialog.exec();
}

void Startup::AskLanguage()
{
    if (!CONFS->plang.isEmpty())
        return;
    const QStringList languages = QStringLiteral("English&Farsi").split(QLatin1Char('&'));
    // A list of one needs no question. Past this point there are at least two entries, which row 1
    // below relies on.
    if (languages.size() == 1) {
        CONFS->Lang(languages[0]);
        return;
    }
    WDialog dialog(nullptr);
    dialog.head->setText(QCoreApplication::applicationName() + QLatin1String(" Language"));
    dialog.head->show();
    auto* list = new QListWidget(&dialog);
    // replaceWidget hands back the layout item of the old body and leaves the widget itself alive,
    // so both are deleted, and dialog.body is then pointed at the list so that it does not dangle.
    delete dialog.layout->replaceWidget(dialog.body, list);
    delete dialog.body;
    dialog.body = list;
    list->addItems(languages);
    QString preferred = QStringLiteral("fa");
    if (preferred.isEmpty())
        preferred = QLocale::languageToString(QLocale::system().language());
    const auto found = list->findItems(preferred, Qt::MatchExactly);
    // The match is on the whole text: "fa" equals neither "English" nor "Farsi", so nothing is
    // found and row 1, Farsi, starts selected.
    list->setCurrentRow(found.isEmpty() ? 1 : list->row(found.first()));
    dialog.Button(QStringLiteral("Select"), [&dialog] { dialog.setResult(1); });
    dialog.exec();
    // Runs however the dialog ended: the selected row is stored, or the second language when no
    // row is current.
    CONFS->Lang(list->currentItem() ? list->currentItem()->text() : languages.value(1));
}

QString Startup::Domain(const QString& language)
{
    QString site = HelpSite();
    const int colon = site.indexOf(QLatin1String("://"));
    if (colon >= 0)
        site = site.mid(colon + 3);
    return site + QString(QLatin1Char('/') + language).left(3).toLower();
}

// Needs plang, so AskLanguage must have run. The caller owns the translator and has to keep it
// alive as long as translated text is needed.
QTranslator* Startup::Translate()
{
    domain = Domain(CONFS->plang);
    auto* translator = new QTranslator;
    translator->load(QLatin1String(":/qm/") + CONFS->plang + QLatin1String(".qm"), QString(),
                     QString(), QString());
    QCoreApplication::installTranslator(translator);
    // Read only after the translator is installed, because the translation itself supplies the
    // direction. Without one, tr returns the word "direction" and ltr becomes false.
    CONFS->ltr = QObject::tr("direction") == QLatin1String("ltr");
    return translator;
}

int Startup::Run(int argc, char** argv)
{
    BeforeApplication();
    // Copied before the application object exists, because its constructor removes the options it
    // knows, such as -style, from argc and argv. Starting at 1 leaves out the program name.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    StartedWith(given);
    // Known before the first window: what the platform loads for it depends on it.
    if (!Database::StoredFlag(Database::FilePath(), "vgpu"))
        MVideo::WithoutOpenGL();
    auto* app = new QApplication(argc, argv);
    AfterApplication();
    Prepare(*app);
    if (!OpenDatabase()) {
        const int result = DatabaseFailure();
        delete app;
        return result;
    }
    AskLanguage();
    QTranslator* translator = Translate();
    int code;
    {
        // The block ends the window's life before the translator and the application are deleted;
        // a widget must not outlive the QApplication.
        Win win;
        code = QApplication::exec();
    }
    delete translator;
    delete app;
    return code;
}
