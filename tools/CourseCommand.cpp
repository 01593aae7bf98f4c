// `quillon course`: make a course folder from lecture files or a demo course, and register a course
// folder in a player's library (its owner record and course row), through the player's own database
// code.
#include "Command.h"
#include "CourseFolder.h"
#include "CourseMaker.h"
#include "DemoCourse.h"
#include "EncodeOptions.h"

#include "captions/CaptionText.h"
#include "captions/CaptionTrack.h"

#include "base/Database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

#include <atomic>
#include <csignal>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The option names are spelled again where each parser is built below, so a changed option has to
// be changed in both places.
const char* const Usage
    = "usage: quillon course make SOURCE OUTPUT [--name TEXT] [--picture FILE] [--owner ID]\n"
      "                          [--crf N] [--preset NAME] [--max-height N]\n"
      "                          [--audio-bitrate KBITS] [--caption-encoding NAME]\n"
      "       quillon course new FOLDER [--seconds N] [--owner ID]\n"
      "       quillon course add FOLDER [--db FILE] [--into DIR]\n"
      "\n"
      "  make  makes the course folder OUTPUT from the lecture files in SOURCE: subfolders\n"
      "        become segments, media files lessons (re-encoded when not H.264/AAC),\n"
      "        Markdown and HTML files text pages, caption files named after a recording\n"
      "        (NAME.srt, NAME.fa.vtt, NAME.en.ass) and a recording's own text subtitles its\n"
      "        captions; run it again to continue or update\n"
      "  new   writes a demo course (generated lessons, pictures, a quiz) into FOLDER\n"
      "  add   registers the course in FOLDER in the player's library: FILE (default: the\n"
      "        player's zr5.db) gets the owner record and the course row; the player keeps the\n"
      "        course's lesson files, images and captions in DIR (default: courses/<course id>\n"
      "        beside FILE)\n";

// The player's database: the quillon tool runs under its own application name, so the
// player's data folder is found under the player's name.
QString PlayerDatabase()
{
    const QString own = QCoreApplication::applicationName();
    // The name is application-wide, so it is swapped only around the path lookup and put back
    // before returning.
    QCoreApplication::setApplicationName(QStringLiteral("QuillonPlayer"));
    const QString file = Database::FilePath();
    QCoreApplication::setApplicationName(own);
    return file;
}

// Returns `code` so that a caller can print and leave in one statement. The commands below pass 2
// for bad arguments and leave 1 for work that failed.
int Fail(const QString& message, int code = 1)
{
    QTextStream(stderr) << "quillon course: " << message << "\n";
    return code;
}

// Adds the help option and the folder argument to the options the caller has already put in
// `parser`. After false the reason or the usage text has been printed, so callers just return 2;
// `*folder` is set only on true.
bool Parse(QCommandLineParser& parser, const QString& name, const QStringList& args,
           QString* folder)
{
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("the course folder"));
    // parse() takes the first element for the program's name and skips it, hence the text put
    // before `args`. Unlike process(), it returns on an error instead of ending the program.
    if (!parser.parse(QStringList {QStringLiteral("quillon course ") + name} + args)) {
        Fail(parser.errorText());
        return false;
    }
    if (parser.positionalArguments().size() != 1) {
        QTextStream(stderr) << Usage;
        return false;
    }
    *folder = parser.positionalArguments().first();
    return true;
}

// Set by SIGINT and SIGTERM while `course make` runs; the maker stops at the next packet.
std::atomic<bool> stopMaking {false};

// Only stores the flag: a signal handler may interrupt the program anywhere, so it must not
// allocate, lock or print. The maker gets the flag's address and does the actual stopping.
extern "C" void StopMaking(int)
{
    stopMaking.store(true);
}

// Checks all arguments before the signal handlers are set and the maker starts. The exit code is 2
// for bad arguments, 130 for an interrupted run, 1 when making failed or some part of it did, and
// 0 otherwise.
int RunMake(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Course title."),
                                  QStringLiteral("TEXT"));
    const QCommandLineOption picture(QStringLiteral("picture"),
                                     QStringLiteral("Course picture (default: the first frame "
                                                    "of the first video lesson)."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption owner(QStringLiteral("owner"),
                                   QStringLiteral("Owner id, 24 hexadecimal digits."),
                                   QStringLiteral("ID"));
    const QCommandLineOption captionEncoding(
        QStringLiteral("caption-encoding"),
        QStringLiteral("Text encoding of every caption file (default: detected), e.g. "
                       "windows-1256."),
        QStringLiteral("NAME"));
    parser.addOptions({name, picture, owner, captionEncoding});
    const EncodeOptions encodeOptions;
    // The encoding options are declared and read by the same object: Add() has to come before
    // parse(), Read() after it.
    encodeOptions.Add(parser);
    if (!parser.parse(QStringList {QStringLiteral("quillon course make")} + args))
        return Fail(parser.errorText(), 2);
    if (parser.positionalArguments().size() != 2) {
        QTextStream(stderr) << Usage;
        return 2;
    }
    CourseMaker::Options options;
    options.name = parser.value(name);
    options.picture = parser.value(picture);
    // IsHex accepts lowercase digits only, so an id typed in capitals is lowered first.
    const QString ownerHex = parser.value(owner).toLower();
    // isSet() lets a missing option through but not an empty one: `--owner ""` has 0 digits
    // instead of 24 and is refused.
    if (parser.isSet(owner) && !CourseFolder::IsHex(ownerHex, 24))
        return Fail(QStringLiteral("--owner must be 24 hexadecimal digits"), 2);
    // 24 digits become 12 bytes; without --owner this is an empty array.
    options.owner = QByteArray::fromHex(ownerHex.toLatin1());
    // Read returns the message to show, and an empty text when the options are right.
    const QString wrong = encodeOptions.Read(parser, &options.encoding);
    if (!wrong.isEmpty())
        return Fail(wrong, 2);
    // Stays empty when the option is not given, which leaves the choice of encoding to detection;
    // that is why the name is checked only when the option is set.
    options.captionEncoding = parser.value(captionEncoding).trimmed().toLatin1();
    if (parser.isSet(captionEncoding) && !CaptionText::IsKnownEncoding(options.captionEncoding))
        return Fail(QStringLiteral("--caption-encoding: unknown text encoding \"%1\" (try "
                                   "UTF-8, windows-1256, ISO-8859-1)")
                        .arg(parser.value(captionEncoding)),
                    2);
    // Checked here so that a mistyped picture path is reported at once and not after the
    // recordings have been encoded.
    if (parser.isSet(picture) && !QFileInfo(options.picture).isFile())
        return Fail(QStringLiteral("cannot read the picture %1").arg(options.picture), 2);

    // The level holds for the whole process: FFmpeg's warnings and notes are dropped, its errors
    // still reach the terminal.
    av_log_set_level(AV_LOG_ERROR);
    // A second Ctrl-C ends the program at once (SA_RESETHAND).
    struct sigaction action = {};
    action.sa_handler = &StopMaking;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // The default action comes back for each signal separately. After one Ctrl-C a second one
    // kills the program, but a first SIGTERM after it only sets the flag again.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    const QStringList folders = parser.positionalArguments();
    CourseMaker maker(folders[0], folders[1], options, &stopMaking, stdout);
    QString error;
    const bool made = maker.Make(&error);
    // Asked before `made` is looked at, so a stopped run prints no error whatever Make returned.
    // 130 is the shell's number for a program ended by Ctrl-C (128 + 2); a run stopped by SIGTERM
    // returns it too.
    if (maker.Interrupted())
        return 130;
    if (!made)
        return Fail(error);
    // Make can succeed although single parts failed; the exit code still tells a script about
    // them.
    return maker.Failures() > 0 ? 1 : 0;
}

int RunNew(const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Length of each lesson (5 to 600)."),
                                     QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption owner(QStringLiteral("owner"),
                                   QStringLiteral("Owner id, 24 hexadecimal digits."),
                                   QStringLiteral("ID"));
    parser.addOptions({seconds, owner});
    QString folder;
    if (!Parse(parser, QStringLiteral("new"), args, &folder))
        return 2;
    bool ok = false;
    // Without the option this reads the default "30". Text that is no number leaves `ok` false, so
    // "abc", "4" and "601" are all refused, while 5 and 600 pass.
    const int length = parser.value(seconds).toInt(&ok);
    if (!ok || length < 5 || length > 600)
        return Fail(QStringLiteral("--seconds must be 5 to 600"), 2);
    const QString ownerHex = parser.value(owner).toLower();
    if (parser.isSet(owner) && !CourseFolder::IsHex(ownerHex, 24))
        return Fail(QStringLiteral("--owner must be 24 hexadecimal digits"), 2);
    QString error;
    // Without --owner the id handed over is an empty array.
    if (!DemoCourse::Create(folder, length, QByteArray::fromHex(ownerHex.toLatin1()), &error))
        return Fail(error);
    QTextStream(stdout) << "wrote the demo course to " << QDir(folder).absolutePath() << "\n";
    return 0;
}

// Order matters here: the course is loaded and the paths are checked before the database is
// opened, and the course row is written last, after the files it needs have been copied.
int RunAdd(const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("The player's database file."),
                                QStringLiteral("FILE"));
    const QCommandLineOption into(
        QStringLiteral("into"),
        QStringLiteral("Folder where the player keeps this course's files."),
        QStringLiteral("DIR"));
    parser.addOptions({db, into});
    QString folder;
    if (!Parse(parser, QStringLiteral("add"), args, &folder))
        return 2;
    CourseFolder course;
    QString error;
    if (!course.Load(folder, &error))
        return Fail(error);

    // PlayerDatabase() is asked only without --db. The path is made absolute because the default
    // course folder is derived from it.
    const QString file
        = QFileInfo(parser.isSet(db) ? parser.value(db) : PlayerDatabase()).absoluteFilePath();
    const QString cidHex = QString::fromLatin1(course.cid.toHex());
    // With `--db /a/zr5.db` and no --into this is /a/courses/ followed by the 24 digits of the
    // course id. It must be absolute because it is stored in the course row, and the player may
    // run in another working folder.
    const QString path = QDir(parser.isSet(into) ? parser.value(into)
                                                 : QFileInfo(file).absolutePath()
                                      + QStringLiteral("/courses/") + cidHex)
                             .absolutePath();
    // Tested before the database is opened, so a refusal writes no row and creates no course
    // folder.
    if (QFileInfo(path) == QFileInfo(course.folder.absolutePath()))
        return Fail(QStringLiteral(
            "the player's folder for the course must not be the publisher's folder"));
    if (!Database::Open(file))
        return Fail(QStringLiteral("cannot open the database %1").arg(file));
    // Has to run before the queries below, which need the tables `courses` and `licenses`.
    Database::CreateOrUpgrade();
    // From here on errors are kept in `result` instead of returned, so that each path reaches
    // Database::Close().
    int result = 0;
    {
        // The block ends the life of both queries before the database is closed; Qt wants no query
        // left on a connection that goes away.
        QSqlQuery q;
        // A course is identified by owner and course id together: the same cid under another lid
        // is no duplicate.
        q.prepare(QStringLiteral("SELECT count(*) FROM courses WHERE lid = ? AND cid = ?"));
        q.addBindValue(course.lid);
        q.addBindValue(course.cid);
        // count(*) yields one row even for an empty table, so a missing row means that reading
        // failed.
        if (!q.exec() || !q.next()) {
            result = Fail(QStringLiteral("cannot read %1: %2").arg(file, q.lastError().text()));
        } else if (q.value(0).toInt() > 0) {
            result = Fail(QStringLiteral("the course %1/%2 is already in %3")
                              .arg(QString::fromLatin1(course.lid.toHex()), cidHex, file));
        } else if (!QDir().mkpath(path + QStringLiteral("/data"))) {
            // mkpath creates missing parents, the course folder included, and succeeds when the
            // folders are already there. Running the command again after a later failure is
            // therefore no error here.
            result = Fail(QStringLiteral("cannot create %1").arg(path));
        } else {
            // The owner record is shared by the owner's courses: an existing one is kept.
            q.prepare(QStringLiteral(
                "INSERT OR IGNORE INTO licenses (lid, user, info) VALUES (?, ?, ?)"));
            q.addBindValue(course.lid);
            // Bound as bytes, while `info` below is bound as text; SQLite stores the first as a
            // blob and the second as a string. Keep the C++ types when changing these lines.
            q.addBindValue(QJsonDocument(course.user).toJson(QJsonDocument::Compact));
            q.addBindValue(
                QString::fromUtf8(QJsonDocument(course.owner).toJson(QJsonDocument::Compact)));
            // True also when the row existed and the insert was ignored. The value is examined
            // after the copying below, and `q` must stay unused until then because its error text
            // is needed for the message.
            const bool owner = q.exec();
            // The document is stored as the first opening would store the server's answer
            // (info, data and the stamp), so the course opens with its contents offline too;
            // an opening online then receives only a newer document.
            QSqlQuery insert;
            // A query of its own, so that `q` keeps the owner record's error. It is bound here but
            // executed last: once the row can be seen, the copying is over.
            insert.prepare(QStringLiteral("INSERT INTO courses (lid, cid, info, data, sync, path) "
                                          "VALUES (?, ?, ?, ?, ?, ?)"));
            insert.addBindValue(course.lid);
            insert.addBindValue(course.cid);
            insert.addBindValue(QString::fromUtf8(
                QJsonDocument(course.ServedInfo()).toJson(QJsonDocument::Compact)));
            insert.addBindValue(QJsonDocument(course.items).toJson(QJsonDocument::Compact));
            insert.addBindValue(course.stamp);
            insert.addBindValue(path);
            // The pictures the player would fetch at the first opening: a file already there
            // is never fetched again, so only complete copies are written (QSaveFile).
            for (const QString& name : course.ImageNames()) {
                // Load has refused picture names with separators or a leading dot, so the target
                // stays inside data/.
                const QString target = path + QStringLiteral("/data/") + name;
                QFile source(course.ImagePath(name));
                // A picture the course folder does not have is passed over without a message, and
                // the course is still added.
                if (QFileInfo::exists(target) || !source.open(QIODevice::ReadOnly))
                    continue;
                QSaveFile copy(target);
                if (copy.open(QIODevice::WriteOnly)) {
                    copy.write(source.readAll());
                    // commit() renames the finished temporary file to the target. After a failed
                    // write it discards the file, and the target stays absent.
                    copy.commit();
                }
            }
            // The caption files likewise, into the course folder's cap/ where the player keeps
            // them (CaptionTrack::PathIn).
            for (const QString& name : course.CaptionNames()) {
                // A temporary track with only its file name set, made to ask for the path.
                const QString target = CaptionTrack {QString(), QString(), name}.PathIn(QDir(path));
                QFile source(course.CaptionPath(name));
                // The tests run left to right, so the folder is made only once there is a caption
                // file to copy; a course without captions gets none.
                if (QFileInfo::exists(target) || !source.open(QIODevice::ReadOnly)
                    || !QDir().mkpath(QFileInfo(target).absolutePath()))
                    continue;
                QSaveFile copy(target);
                if (copy.open(QIODevice::WriteOnly)) {
                    copy.write(source.readAll());
                    copy.commit();
                }
            }
            // When the owner record could not be written, the course row is not tried either, so
            // no course is left without its owner.
            if (!owner)
                result = Fail(
                    QStringLiteral("cannot write the owner record: %1").arg(q.lastError().text()));
            else if (!insert.exec())
                result = Fail(QStringLiteral("cannot write the course row: %1")
                                  .arg(insert.lastError().text()));
            else
                QTextStream(stdout)
                    << "added \"" << course.info.value(QLatin1String("name")).toString() << "\" ("
                    << course.lid.toHex() << "/" << cidHex << ") to " << file
                    << "\nits files go to " << path << "\n";
        }
    }
    Database::Close();
    return result;
}

int RunCourse(const QStringList& args)
{
    // value(0) gives an empty string when there are no arguments, where an index would be out of
    // range.
    const QString sub = args.value(0);
    if (sub == QLatin1String("make"))
        return RunMake(args.mid(1));
    if (sub == QLatin1String("new"))
        return RunNew(args.mid(1));
    if (sub == QLatin1String("add"))
        return RunAdd(args.mid(1));
    // Usage goes to stdout when no subcommand or an option was given, and to stderr for an unknown
    // word. Only --help and -h count as success: a bare `quillon course` prints the same text but
    // returns 2.
    QTextStream(sub.isEmpty() || sub.startsWith(QLatin1Char('-')) ? stdout : stderr) << Usage;
    return sub == QLatin1String("--help") || sub == QLatin1String("-h") ? 0 : 2;
}

// Nothing refers to this object by name. Its constructor enters its address in the command map, so
// it must live as long as the program.
const Command
    course("course",
           "course make|new|add ...   make a course from lecture files or a demo course; add a "
           "course to the library",
           &RunCourse);

} // namespace
