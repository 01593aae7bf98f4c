// The configuration record: the user's settings, loaded once from the `configs` table.
//
// Thread rule: main thread only, reading and writing. The media engine's threads never read
// the record: Win::RunFor copies what a lesson's run needs into its RunSettings when the run
// is queued, and the live controls (rate, volume) reach the run through the decoder's own
// atomics. Some fields are still std::atomic; no other thread relies on that.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <atomic>

class Configs
{
public:
    Configs();

    // Fills the record from "SELECT * FROM configs" (unknown keys ignored, numbers clamped).
    void Load();

    bool Update(const QString& key, const QByteArray& value);
    void Update(const QString& key, const QString& value);
    void Update(const QString& key, int value);

    void Lang(QString language);
    void Quality(int quality);
    void DlTill(int hour);

    // Sets the database file aside (Database::SetAside; as `aside` when that name is still
    // free, the name a dialog showed), starts a new instance of the program and quits this one.
    static void Reset(const QString& aside = QString());

    std::atomic<bool> vgpu {false};
    std::atomic<bool> vhwd {false};
    std::atomic<bool> vlow {false};
    bool ppause = false;
    bool pcont = true;
    bool pratea = false;
    bool pskip = false; // "Skip silences": jump over a lesson's stored silences while it plays
    bool pskipseen = false; // the notice about skipped silences was acknowledged
    bool alevel = false; // "Even out loudness": the speech leveller for lessons without a gain
    bool ltr = false; // interface runs left to right; derived at start-up, never stored
    std::atomic<int> prate {5};
    std::atomic<int> pgain {50};
    std::atomic<int> vquality {1};
    std::atomic<int> pcache {2};
    int dlfrom = -1;
    int dltill = 0;
    std::atomic<int> arate {0};
    std::atomic<int> amono {0};
    std::atomic<int> aamp {0};
    QString adevice = QStringLiteral("Default Output Device"); // copied into RunSettings::device
    QString asample = QStringLiteral("Auto");
    QString plang;
    // Captions: shown for a new course when a lesson has a track in the interface language;
    // their text size step (0-3), background (0 none, 1 translucent box, 2 opaque box) and
    // text colour (an index into the settings page's colours).
    bool capauto = false;
    int capsize = 1;
    int capbg = 1;
    int capcolor = 0;
    // The caption choice of each course, under the key CaptionKey(lid, cid): "off", or the
    // languages of the chosen tracks joined by '+' (the first at the bottom). A course without
    // a stored choice follows `capauto`.
    QString CaptionChoice(const QByteArray& lid, const QByteArray& cid) const;
    void SetCaptionChoice(const QByteArray& lid, const QByteArray& cid, const QString& choice);
    static QString CaptionKey(const QByteArray& lid, const QByteArray& cid);
    // The rate step of each course (as `prate`), under the key RateKey(lid, cid); -1 for a
    // course that has none of its own (it plays at `prate`). Stored at once.
    int CourseRate(const QByteArray& lid, const QByteArray& cid) const;
    void SetCourseRate(const QByteArray& lid, const QByteArray& cid, int step);
    static QString RateKey(const QByteArray& lid, const QByteArray& cid);
    // The learner's own keys of the player's actions, under "key:" + the action's name: the
    // key sequence in portable text ("Ctrl+K"). An action without a row has its default key.
    QHash<QString, QString> keys; // action name -> portable text
    bool SetKey(const QString& action, const QString& portable);
    bool ResetKeys(); // drops every stored key: all actions have their defaults again

private:
    QSqlQuery query;
    QHash<QString, QString> captionChoices; // CaptionKey -> choice
    QHash<QString, int> courseRates; // RateKey -> step
};

// The one configuration record, created at start-up and never freed.
extern Configs* CONFS;
