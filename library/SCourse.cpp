#include "SCourse.h"

#include "LibraryText.h"
#include "RowKeys.h"
#include "WExam.h"
#include "WMedia.h"
#include "WSegment.h"
#include "WSide.h"
#include "WText.h"
#include "app/BButton.h"
#include "player/WLogo.h"
#include "player/WMain.h"
#include "window/Win.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

SCourse::SCourse(QWidget* parent)
    : WSPane(parent)
{
    connect(back, &QPushButton::clicked, this, &SCourse::Back);
}

void SCourse::Course(const QDir& folder, const QJsonObject& info, const QJsonArray& items,
                     const QJsonObject& user)
{
    title->setText(LibraryText::Elide(info.value(QLatin1String("name")).toString()));
    CloseSearch();
    auto* body = new QWidget;
    contentLayout = new QVBoxLayout(body);
    contentLayout->setSpacing(0);
    contentLayout->setContentsMargins(0, 0, 0, 10);

    const bool showInactive = user.value(QLatin1String("confs")).toInt(0) & 1;
    const QJsonArray passedExams = user.value(QLatin1String("exams")).toArray();
    int number = 0;
    WSegment* segment = nullptr;
    WExam* gate = nullptr;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        const bool media = type == QLatin1String("vid") || type == QLatin1String("aud");
        if ((item.value(QLatin1String("stat")).toInt(0) == 0 && !showInactive)
            || (media && item.value(QLatin1String("cdn")).toArray().isEmpty()))
            continue;
        if (type == QLatin1String("seg")) {
            segment = new WSegment(item);
            contentLayout->addWidget(segment);
            continue;
        }
        ++number; // unknown types keep their number, so numbering matches the publisher's
        WContent* record = nullptr;
        if (media) {
            record = new WMedia(number, item, segment, gate, folder);
        } else if (type == QLatin1String("txt") || type == QLatin1String("dls")) {
            record = new WText(number, item, segment, gate, folder);
        } else if (type == QLatin1String("exm")) {
            auto* exam = new WExam(number, item, segment, gate, passedExams);
            if (exam->gating)
                gate = exam;
            record = exam;
        }
        if (!record)
            continue;
        if (segment)
            segment->bodyLayout->addWidget(record);
        else
            contentLayout->addWidget(record);
    }
    contentLayout->addStretch(1);
    SetContent(body);
    show();
    RowKeys::FocusFirst(body);
}

void SCourse::Search(const QString& text)
{
    for (QObject* child : content->children())
        if (auto* element = qobject_cast<WSearch*>(child))
            element->Search(text);
}

void SCourse::Back()
{
    auto* win = qobject_cast<Win*>(window());
    if (!win || !win->courseOpen || win->ExamActive())
        return;
    win->Stop(true, false);
    win->courseOpen = false;
    ++win->opening; // answers still on their way for this course find it closed
    QCoreApplication::processEvents();
    win->area->HideAll();
    win->area->logo->show();
    win->side->show();
    win->area->sideVisible = true;
    win->area->SideIcons();
    win->side->Home();
    win->Notice();
}
