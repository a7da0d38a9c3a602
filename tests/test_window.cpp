// The main window: its controls, menus and the focus guard.
#include "app/frmlyrette.h"
#include "platform/listbox.h"
#include "playlist/sortedlist.h"
#include "platform/media/mediacontrol.h"
#include "platform/spinbutton.h"
#include "platform/twips.h"
#include "support/testsupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void init() { m_window = std::make_unique<frmLyrette>(); }
    void cleanup() { m_window.reset(); }

    void controls_data();
    void controls();
    void fixedWindowWithCaption();
    void menus();
    void popupIsHidden();
    void displayFieldsAreGreenOnDarkGrey();
    void readOnlyFieldsGiveFocusBack_data();
    void readOnlyFieldsGiveFocusBack();
    void listHasFocusAtStart();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<frmLyrette> m_window;
};

void TestWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    const auto row = [](const char *name, const char *caption, int l, int t, int w, int h) {
        QTest::newRow(name) << QString(name) << QString(caption) << QRect(l, t, w, h);
    };
    row("lblFiles", "Files", 195, 120, 375, 255);
    row("lblPath", "Path", 2580, 120, 375, 255);
    row("lstFiles", "", 120, 360, 7575, 1860);
    row("lstSort", "", 7080, 120, 615, 255);
    row("lblTotal", "Total: ", 120, 2280, 1215, 255);
    row("sld1", "", 120, 2565, 5775, 255);
    row("txtPosition", "", 6000, 2520, 855, 285);
    row("txtLength", "", 6840, 2520, 855, 285);
    row("lblSongsPlayed", "Songs Played:", 5670, 2910, 1095, 255);
    row("txtSongsPlayed", "     0", 6840, 2880, 855, 285);
    row("cmdAddFiles", "Add Songs", 240, 2880, 1155, 495);
    row("frmControls", "", 2400, 3240, 2895, 735);
    row("cmdPrev", "&Prev", 150, 240, 495, 375);
    row("mmc1", "", 840, 255, 1200, 330);
    row("cmdNext", "&Next", 2265, 240, 495, 375);
    row("chkContinuous", "Continuous Play", 120, 3600, 1455, 375);
    row("chkRandom", "Random Play", 120, 3960, 1455, 255);
    row("chkResume", "Resume at Startup", 120, 4275, 1695, 255);
    row("chkMinimized", "Startup Minimized", 120, 4590, 1575, 255);
    row("lblDelayBetweenSongs", "Delay Between Songs:", 5640, 3840, 1695, 255);
    row("frmDelay", "", 6240, 4080, 1455, 495);
    row("txtDelay", "0", 45, 150, 345, 285);
    row("spbDelay", "", 420, 120, 255, 345);
    row("lblDelaySeconds", "Seconds", 705, 195, 675, 255);
}

void TestWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    auto *control = m_window->findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    const QRect designed = Twips::rect(twips.left(), twips.top(), twips.width(), twips.height());
    if (qobject_cast<QLabel *>(control) || qobject_cast<QCheckBox *>(control)) {
        // A caption may be given more width than designed so that it is not cut, never less.
        QVERIFY(control->geometry().contains(designed));
        QCOMPARE(control->y(), designed.y());
        QCOMPARE(control->height(), designed.height());
        QVERIFY(control->width() >= control->sizeHint().width()
                || control->width() == control->parentWidget()->width() - control->x());
    } else {
        QCOMPARE(control->geometry(), designed);
    }
    QString text;
    if (auto *label = qobject_cast<QLabel *>(control))
        text = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        text = button->text();
    else if (auto *field = qobject_cast<QLineEdit *>(control))
        text = field->text();
    QCOMPARE(text, caption);
}

void TestWindow::fixedWindowWithCaption()
{
    QCOMPARE(m_window->windowTitle(), QString("MIDI Lyrette"));
    QVERIFY(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(m_window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    QCOMPARE(m_window->centralWidget()->size(), QSize(Twips::toPixels(7860), Twips::toPixels(4950)));
    QVERIFY(!m_window->lstSort->isVisibleTo(m_window.get()));
    QVERIFY(m_window->lstSort->isSortingEnabled());
    QCOMPARE(m_window->sld1->minimum(), 0);
    QCOMPARE(m_window->sld1->maximum(), 50);
    QCOMPARE(m_window->txtDelay->maxLength(), 2);
    QVERIFY(!m_window->tmrBadFile->isActive());
    QVERIFY(m_window->cmdAddFiles->font().bold());
    const QFontMetrics metrics(m_window->lstFiles->font()); // the name column lines up
    QCOMPARE(metrics.horizontalAdvance("iiiii"), metrics.horizontalAdvance("WWWWW"));
}

void TestWindow::menus()
{
    QStringList seen;
    for (QAction *top : m_window->menuBar()->actions()) {
        seen << top->menu()->objectName() + "=" + top->text();
        for (QAction *item : top->menu()->actions())
            seen << item->objectName() + "=" + (item->isSeparator() ? "-" : item->text()) + "="
                        + item->shortcut().toString();
    }
    const QStringList expected{
        "mnuFile=&File", "mnuNew=&New=Ctrl+N", "mnuOpen=&Open List...=Ctrl+O",
        "mnuSave=&Save List...=Ctrl+S", "mnuSep1=-=", "mnuAddFiles=Add Songs...=Ctrl+A",
        "mnuInsert=Insert Songs...=Ctrl+Ins", "mnuSep2=-=", "mnuExit=E&xit=",
        "mnuEdit=&Edit", "mnuCut=Cu&t=Ctrl+X", "mnuCopy=&Copy=Ctrl+C",
        "mnuPasteInsert=&Paste Insert=Ctrl+V", "mnuPasteAdd=Paste &Add=", "mnuDel=&Delete=Del",
        "mnuTools=&Tools", "mnuSort=&Sort=", "mnuFileScan=&File Scan=",
        "mnuHelpPulldown=&Help", "mnuHelp=Help=", "mnuAbout=About=",
    };
    QCOMPARE(seen, expected);
}

void TestWindow::popupIsHidden()
{
    QStringList items;
    for (QAction *item : m_window->mnuPopup->actions())
        items << item->objectName() + "=" + item->text();
    QCOMPARE(items, (QStringList{"mnuPopupCut=Cu&t", "mnuPopupCopy=&Copy",
                                 "mnuPopupPasteInsert=&Paste Insert", "mnuPopupDel=&Delete"}));
    for (QAction *top : m_window->menuBar()->actions())
        QVERIFY(top->menu() != m_window->mnuPopup);
}

void TestWindow::displayFieldsAreGreenOnDarkGrey()
{
    for (QLineEdit *field : {m_window->txtPosition, m_window->txtLength, m_window->txtSongsPlayed}) {
        QCOMPARE(field->palette().color(QPalette::Base), QColor(0x40, 0x40, 0x40));
        QCOMPARE(field->palette().color(QPalette::Text), QColor(0x00, 0xC0, 0x00));
        QVERIFY(field->isReadOnly());
    }
    QCOMPARE(m_window->txtDelay->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
}

void TestWindow::readOnlyFieldsGiveFocusBack_data()
{
    QTest::addColumn<QString>("field");
    for (const char *name : {"txtPosition", "txtLength", "txtSongsPlayed", "txtDelay"})
        QTest::newRow(name) << QString(name);
}

void TestWindow::readOnlyFieldsGiveFocusBack()
{
    QFETCH(QString, field);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *edit = m_window->findChild<QLineEdit *>(field);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_window->lstFiles));
}

void TestWindow::listHasFocusAtStart()
{
    m_window->Load();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_window->lstFiles));
}

QTEST_MAIN(TestWindow)
#include "test_window.moc"
