// The configuration record: the user's settings, loaded once from the `configs` table.
//
// Thread rule: written only on the main thread. The media engine's threads read some fields
// while a lesson plays; those fields are atomics so a change is seen at the next read.
#pragma once

#include <QByteArray>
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
    QString adevice = QStringLiteral("Default Output Device"); // main thread and decoder start
    QString asample = QStringLiteral("Auto");
    QString plang;

private:
    QSqlQuery query;
};

// The one configuration record, created at start-up and never freed.
extern Configs* CONFS;
