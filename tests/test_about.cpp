// The About box and the help window.
#include "about/frmabout.h"
#include "about/helpwindow.h"
#include "platform/commondialog.h"
#include "platform/twips.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

// Every link of the document shown, with the cursor that sits on it.
struct Link {
    QString href;
    QTextCursor cursor;
};

// Collects links in document order. A link whose text changes format midway consists of several
// fragments and gives one entry for each.
QList<Link> linksOf(QTextDocument *document)
{
    QList<Link> links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString href = fragment.charFormat().anchorHref();
            if (fragment.isValid() && !href.isEmpty()) {
                QTextCursor cursor(document);
                // The middle of the fragment, so that a click aimed at this cursor lands inside
                // the link text and not on its edge. A fragment at 120 of 9 characters gives 120 +
                // 4 = 124.
                cursor.setPosition(fragment.position() + fragment.length() / 2);
                links << Link{href, cursor};
            }
        }
    }
    return links;
}

// Gathers the names that a "#name" link can jump to. A fragment without any adds nothing, and
// duplicates are kept, as callers only ask whether a name is contained.
QStringList anchorNamesOf(QTextDocument *document)
{
    QStringList names;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            names << it.fragment().charFormat().anchorNames();
    return names;
}

} // namespace

// Each test gets a fresh About box from init(). The main window is made only by the tests that
// need it, and cleanup() takes both down together with any help window, so no test sees what the
// one before it left open.
class TestAbout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void init() { m_box = std::make_unique<frmAbout>(); }
    void cleanup();

    void layout_data();
    void layout();
    void creditLines();
    void fitCaption_data();
    void fitCaption();
    void fixedBoxWithCaption();
    void centredTopLeft_data();
    void centredTopLeft();
    void centredPosition_data();
    void centredPosition();
    void aboutCommandCentresTheFramedBox();
    void pictureHiddenShownByLabelHiddenByOk();
    void pictureIsDrawn();

    void helpCommandOpensContents();
    void helpWindowCaption_data();
    void helpWindowCaption();
    void helpWindowIsReused();
    void everyLinkedPageExists();
    void clickingALinkOpensItsPage();
    void saveListHelpTellsOfTheExtension();

private:
    QTextBrowser *openHelp();

    // Declared before the windows and so destroyed after them: the temporary folders outlive
    // whatever may still use them.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<frmAbout> m_box;
    // Null until a test opens the help or triggers the About command.
    std::unique_ptr<WindowFixture> m_window;
};

void TestAbout::cleanup()
{
    m_box.reset();
    // The help window is reused while it is open, so one left behind would carry its page and
    // history into the next test. With none open the pointer is null, and deleting null does
    // nothing.
    delete HelpWindow::openWindow();
    m_window.reset();
}

// Positions and sizes are in twips, as designed. A font size of 0.0 marks a control whose font is
// not checked, and an empty text marks the picture.
void TestAbout::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<qreal>("points");
    QTest::newRow("lbl1") << "lbl1" << "MIDI Lyrette 1.0" << QRect(240, 240, 2775, 375) << 15.75;
    QTest::newRow("Label1") << "Label1" << "Tibbet" << QRect(3600, 1560, 735, 255) << 11.25;
    QTest::newRow("picTibbet") << "picTibbet" << "" << QRect(4560, 60, 1275, 1785) << 0.0;
    QTest::newRow("cmdOK") << "cmdOK" << "OK" << QRect(4800, 3000, 855, 495) << 0.0;
}

void TestAbout::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, twips);
    QFETCH(qreal, points);
    auto *control = m_box->findChild<QWidget *>(name);
    QVERIFY(control);
    const QRect designed = Twips::rect(twips.x(), twips.y(), twips.width(), twips.height());
    // Only a label with text may have grown beyond its design. The picture, which has no text, and
    // the button take the other branch and must match to the pixel.
    if (auto *label = qobject_cast<QLabel *>(control); label && !text.isEmpty()) {
        QCOMPARE(label->text(), text);
        // A caption may take more room than designed so that it is not cut, never less.
        QVERIFY(control->geometry().contains(designed));
        QVERIFY(label->sizeHint().width() <= label->width());
        QVERIFY(label->sizeHint().height() <= label->height());
    } else {
        QCOMPARE(control->geometry(), designed);
    }
    if (auto *button = qobject_cast<QPushButton *>(control))
        QCOMPARE(button->text(), text);
    if (points > 0) {
        QCOMPARE(control->font().pointSizeF(), points);
        QCOMPARE(control->font().styleHint(), QFont::SansSerif);
    }
}

void TestAbout::creditLines()
{
    // The exact count also guards the loop below, which would pass without checking anything on an
    // empty list.
    QCOMPARE(m_box->credits.size(), 8);
    QSet<QString> texts;
    for (int i = 0; i < m_box->credits.size(); ++i) {
        QLabel *label = m_box->credits.at(i);
        // The numbering starts at 2 because lbl1 is the heading: credits.at(0) is lbl2 and
        // credits.at(7) is lbl9.
        QCOMPARE(label->objectName(), QStringLiteral("lbl%1").arg(i + 2));
        const int top = Twips::fromPixels(label->y());
        QVERIFY2(top >= 840 && top <= 3120, qPrintable(label->objectName()));
        const qreal points = label->font().pointSizeF();
        QVERIFY(points >= 9.75 && points <= 11.25);
        QVERIFY(!label->text().isEmpty());
        // A credit line is not cut and stays clear of Tibbet, her name, OK and the other lines.
        QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
        QVERIFY2(label->sizeHint().height() <= label->height(), qPrintable(label->text()));
        // Direct children only: the geometry of a deeper widget is relative to its own parent and
        // could not be compared with the label's. The hidden picture is among them, so a credit
        // may not lie where the picture will appear.
        for (QWidget *other : m_box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other != label)
                QVERIFY2(!label->geometry().intersects(other->geometry()),
                         qPrintable(label->objectName() + " " + other->objectName()));
        }
        QVERIFY(label->x() + label->width() <= m_box->width());
        texts << label->text();
    }
    // A set drops duplicates, so eight entries mean that no two credits say the same.
    QCOMPARE(texts.size(), 8);
}

void TestAbout::fitCaption_data()
{
    // A window 400 x 100 pixels, a caption at 10,10 (60 x 20) and a control beside it at
    // 150,10 (60 x 20); what the caption says, at what size, and what room it ends up with.
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("besideIt");
    QTest::addColumn<int>("width");     // 0: its text's own width
    QTest::addColumn<bool>("smaller");  // its font had to shrink
    QTest::newRow("fits as designed") << "Tibbet" << 8.0 << true << 60 << false;
    QTest::newRow("grows into free room") << "Questions? See Help" << 9.75 << true << 0 << false;
    // The caption starts at x = 10 and the control beside it at 150, which leaves 150 - 10 = 140
    // pixels. The text needs more, so the font has to shrink as well.
    QTest::newRow("stops at the control beside it")
        << "Questions? See Help in the menu, and more" << 9.75 << true << 140 << true;
    // With nothing beside it, the caption may run to the window's edge: 400 - 10 = 390 pixels.
    QTest::newRow("stops at the window's edge")
        << "Questions? See Help in the menu, and a great deal more than that" << 9.75 << false << 390 << true;
    QTest::newRow("a large font grows down too") << "Tibbet" << 20.0 << true << 0 << false;
}

void TestAbout::fitCaption()
{
    QFETCH(QString, text);
    QFETCH(qreal, points);
    QFETCH(bool, besideIt);
    QFETCH(int, width);
    QFETCH(bool, smaller);
    QWidget window;
    window.resize(400, 100);
    auto *caption = new QLabel(text, &window);
    QFont font = caption->font();
    font.setPointSizeF(points);
    caption->setFont(font);
    caption->setGeometry(10, 10, 60, 20);
    auto *beside = new QWidget(&window);
    beside->setGeometry(150, 10, 60, 20);
    // The window itself is never shown, so isVisible() is false for its children either way. What
    // this changes is isHidden(), which tells a control hidden on purpose from one that merely
    // waits for its window.
    beside->setVisible(besideIt);
    // A caption 390 pixels wide covers x = 10 to 399 and would cross this control at 150, failing
    // the overlap check below although the control is hidden.
    if (!besideIt)
        beside->move(150, 60); // out of the caption's rows
    auto *below = new QWidget(&window);
    // Bounds the growth downwards: from y = 10 the caption has 60 pixels before it meets this
    // control.
    below->setGeometry(10, 70, 60, 20);

    FitCaption(caption);
    QVERIFY(caption->geometry().contains(QRect(10, 10, 60, 20))); // never less than designed
    // Read after the fit, so the size hint is that of the font the caption ended up with.
    QCOMPARE(caption->width(), width ? width : caption->sizeHint().width());
    QVERIFY(caption->sizeHint().width() <= caption->width());   // not cut
    QVERIFY(caption->sizeHint().height() <= caption->height());
    // Checked both ways: a caption that had room enough must keep its font size, and one that had
    // not must have lost some.
    QCOMPARE(caption->font().pointSizeF() < points, smaller);
    QVERIFY(!caption->geometry().intersects(beside->geometry()));
    QVERIFY(!caption->geometry().intersects(below->geometry()));
}

void TestAbout::fixedBoxWithCaption()
{
    QCOMPARE(m_box->windowTitle(), QStringLiteral("MIDI Lyrette"));
    QCOMPARE(m_box->size(), QSize(Twips::toPixels(5985), Twips::toPixels(3690)));
    // Equal minimum and maximum sizes are what keeps the user from resizing the box.
    QCOMPARE(m_box->minimumSize(), m_box->maximumSize());
    const Qt::WindowFlags flags = m_box->windowFlags();
    // The window type shares its flags word with the button and title hints, so these are masked
    // off before comparing.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(m_box->Label1->cursor().shape(), Qt::CrossCursor);
    QCOMPARE(m_box->Label1->palette().color(QPalette::WindowText), QColor(Qt::black));
}

void TestAbout::centredTopLeft_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QPoint>("topLeft");
    // The halves are taken separately and rounded down: 12000 / 2 - 5985 / 2 = 6000 - 2992 = 3008.
    // Halving the difference, 6015 / 2, would give 3007.
    QTest::newRow("800 x 800 pixels") << QSize(12000, 12000) << QSize(5985, 3690) << QPoint(3008, 4155);
    QTest::newRow("odd sizes: whole halves") << QSize(19201, 10801) << QSize(5985, 3691)
                                             << QPoint(9600 - 2992, 5400 - 1845);
    // The position may be negative (-1492, -845): a box that is too large sticks out evenly on
    // both sides instead of being moved to the corner.
    QTest::newRow("box larger than the screen") << QSize(3000, 2000) << QSize(5985, 3690)
                                                << QPoint(1500 - 2992, 1000 - 1845);
}

void TestAbout::centredTopLeft()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, box);
    QFETCH(QPoint, topLeft);
    QCOMPARE(frmAbout::CentredTopLeft(screen, box), topLeft);
}

void TestAbout::centredPosition_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QMargins>("frame");
    // In the order left, top, right, bottom. The uneven top and bottom show whether the frame is
    // counted, or only the client area.
    const QMargins titleBar(4, 24, 4, 4);
    QTest::newRow("no frame") << QRect(0, 0, 800, 800) << QMargins();
    QTest::newRow("a title bar") << QRect(0, 0, 800, 800) << titleBar;
    QTest::newRow("a thin frame") << QRect(0, 0, 1920, 1080) << QMargins(2, 2, 2, 2);
    // This screen does not start at 0,0, so the row fails if the screen's own origin is left out
    // of the result.
    QTest::newRow("a second screen") << QRect(1920, 0, 1280, 1024) << titleBar;
}

void TestAbout::centredPosition()
{
    QFETCH(QRect, screen);
    QFETCH(QMargins, frame);
    const QSize client = m_box->size();
    // The result is the corner of the frame, not of the client area, which is also how
    // QWidget::move() places a window.
    const QPoint at = frmAbout::CentredPosition(screen, client, frame);
    // The whole box, frame and all, has as much room on the left as on the right, and above as
    // below, to a pixel.
    const QRect framed(at, client.grownBy(frame));
    // An odd remainder cannot be split evenly. A box 399 pixels wide with 4 + 4 of frame takes 407
    // of 800, and the 393 left over become 196 and 197.
    QVERIFY(qAbs((framed.left() - screen.left()) - (screen.right() - framed.right())) <= 1);
    QVERIFY(qAbs((framed.top() - screen.top()) - (screen.bottom() - framed.bottom())) <= 1);
    // Each half a whole number of twips, as the box was always placed.
    const QPoint twips = frmAbout::CentredTopLeft(
        QSize(Twips::fromPixels(screen.width()), Twips::fromPixels(screen.height())),
        QSize(Twips::fromPixels(framed.width()), Twips::fromPixels(framed.height())));
    // The calculation is done in twips from a corner at 0,0, and the screen's origin is added only
    // after the conversion back to pixels.
    QCOMPARE(at, screen.topLeft() + QPoint(Twips::toPixels(twips.x()), Twips::toPixels(twips.y())));
}

void TestAbout::aboutCommandCentresTheFramedBox()
{
    m_window = std::make_unique<WindowFixture>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->findChild<QAction *>(QStringLiteral("mnuAbout"))->trigger();
    // Back at once, the box open and modal for the whole program.
    QPointer<frmAbout> box = m_window->findChild<frmAbout *>();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QVERIFY(QTest::qWaitForWindowExposed(box.data()));
    // Framed by the window system, the whole box stands in the middle of the screen.
    const QRect screen = box->screen()->geometry();
    // The first condition waits for the window system to add its frame. Until then frameGeometry()
    // equals the client area, and the box could pass as centred before its real size is known.
    const auto centred = [&] {
        const QRect frame = box->frameGeometry();
        return frame.size() != box->size()
               && qAbs((frame.left() - screen.left()) - (screen.right() - frame.right())) <= 1
               && qAbs((frame.top() - screen.top()) - (screen.bottom() - frame.bottom())) <= 1;
    };
    // The frame and the move that follows it arrive through the event loop, so the check is
    // repeated.
    QTRY_VERIFY(centred());
    // A move by the user stays where it was put.
    box->move(box->pos() + QPoint(30, 20));
    // Moving 30 pixels to the right adds 30 to the left margin and takes 30 from the right one,
    // far beyond the tolerance of one pixel.
    QVERIFY(!centred());
    QTest::mouseClick(box->cmdOK, Qt::LeftButton);
    // The box is deleted once it is closed. The QPointer turns null at that moment, which may take
    // another pass of the event loop.
    QTRY_VERIFY(box.isNull());
}

void TestAbout::pictureHiddenShownByLabelHiddenByOk()
{
    m_box->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
    QVERIFY(!m_box->picTibbet->isVisible());

    QTest::mouseClick(m_box->lbl1, Qt::LeftButton); // not the label: nothing
    QVERIFY(!m_box->picTibbet->isVisible());
    QTest::mouseClick(m_box->Label1, Qt::RightButton);
    QVERIFY(!m_box->picTibbet->isVisible());

    QTest::mouseClick(m_box->Label1, Qt::LeftButton);
    QVERIFY(m_box->picTibbet->isVisible());
    QVERIFY(m_box->isVisible());

    QTest::mouseClick(m_box->cmdOK, Qt::LeftButton);
    // isHidden() and not isVisible(): once the box is closed no child of it is visible, so only
    // isHidden() proves that OK hid the picture itself.
    QVERIFY(m_box->picTibbet->isHidden());
    QVERIFY(!m_box->isVisible());
    QCOMPARE(m_box->result(), int(QDialog::Accepted));

    // Open again: hidden again until the label is clicked.
    m_box->show();
    // With the box on screen again, isVisible() speaks for the picture alone.
    QVERIFY(!m_box->picTibbet->isVisible());
}

void TestAbout::pictureIsDrawn()
{
    const QPixmap picture = m_box->picTibbet->pixmap();
    QVERIFY(!picture.isNull());
    // Compared in device-independent pixels, so a pixmap with a higher pixel ratio still has to
    // match the label's size.
    QCOMPARE(picture.deviceIndependentSize().toSize(), m_box->picTibbet->size());
    const QImage image = picture.toImage();
    const QRgb grey = qRgb(0xC0, 0xC0, 0xC0);
    QCOMPARE(image.pixel(0, image.height() - 1), grey); // the box's grey around the cat
    // Counts the pixels that differ from the background; each comparison adds 0 or 1.
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += image.pixel(x, y) != grey;
    // More than a fifth has to be drawn, so a blank or nearly blank picture fails. At 85 x 119
    // pixels, 10115 in all, the limit is 2023.
    QVERIFY2(drawn > image.width() * image.height() / 5, qPrintable(QString::number(drawn)));
    QCOMPARE(m_box->picTibbet->palette().color(QPalette::Window), QColor(grey));
}

// Opens the help by its menu command, as a user does, and keeps the main window between calls so
// that a test can trigger it twice. Returns null if no help window came up. Callers check this
// themselves, since QVERIFY returns without a value and cannot be used here.
QTextBrowser *TestAbout::openHelp()
{
    if (!m_window)
        m_window = std::make_unique<WindowFixture>();
    m_window->findChild<QAction *>(QStringLiteral("mnuHelp"))->trigger();
    HelpWindow *help = HelpWindow::openWindow();
    return help ? help->browser() : nullptr;
}

void TestAbout::helpCommandOpensContents()
{
    QTextBrowser *browser = openHelp();
    QVERIFY(browser);
    QCOMPARE(m_window->dialog().HelpFile, HelpFilePath());
    QCOMPARE(m_window->dialog().HelpCommand, 3);
    HelpWindow *help = HelpWindow::openWindow();
    QVERIFY(help->isVisible());
    QVERIFY(help->isWindow());
    QCOMPARE(help->windowModality(), Qt::NonModal);
    QCOMPARE(browser->source(), QUrl(HelpFilePath()));
    QCOMPARE(browser->documentTitle(), QStringLiteral("MIDI Lyrette Help"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Contents")));
    // The main window stays usable beside it.
    QVERIFY(m_window->isEnabled());
}

void TestAbout::helpWindowCaption_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("caption");
    // The contents page is titled as the help itself: its name is not said twice.
    QTest::newRow("contents") << "index.html" << "MIDI Lyrette Help";
    QTest::newRow("a page") << "formats.html" << "File formats - MIDI Lyrette Help";
    QTest::newRow("another page") << "filescan.html" << "File Scan - MIDI Lyrette Help";
}

void TestAbout::helpWindowCaption()
{
    QFETCH(QString, page);
    QFETCH(QString, caption);
    QTextBrowser *browser = openHelp();
    QVERIFY(browser);
    // Sets the page directly, without a click on a link: the caption has to follow whatever page
    // the browser shows.
    browser->setSource(QUrl(QStringLiteral("qrc:/help/") + page));
    QCOMPARE(HelpWindow::openWindow()->windowTitle(), caption);
}

void TestAbout::helpWindowIsReused()
{
    QTextBrowser *browser = openHelp();
    QVERIFY(browser);
    HelpWindow *first = HelpWindow::openWindow();
    // Leaves the contents first, as otherwise the return to them below could not be told from
    // staying there.
    browser->setSource(QUrl(QStringLiteral("qrc:/help/formats.html")));
    QCOMPARE(browser->documentTitle(), QStringLiteral("File formats"));

    QCOMPARE(openHelp(), browser);
    QCOMPARE(HelpWindow::openWindow(), first);
    QCOMPARE(browser->source(), QUrl(HelpFilePath())); // back at the contents

    // Closed, it opens anew.
    first->close();
    // The window may go only when the event loop runs, so the check is repeated. After this,
    // `first` and `browser` must not be used.
    QTRY_VERIFY(HelpWindow::openWindow() == nullptr);
    QVERIFY(openHelp());
    QVERIFY(HelpWindow::openWindow()->isVisible());
}

// Crawls the help from its contents page: each page loaded adds its link targets to `pending`,
// until no page is left that was not visited. Anchors are gathered on the way and checked
// afterwards, and the visited pages are then compared with the files that exist.
void TestAbout::everyLinkedPageExists()
{
    QTextBrowser *browser = openHelp();
    QVERIFY(browser);
    QList<QUrl> pending{QUrl(HelpFilePath())};
    QSet<QString> visited;
    QList<QPair<QUrl, QString>> fragments; // page, anchor name
    while (!pending.isEmpty()) {
        const QUrl page = pending.takeFirst();
        // Pages link back to the contents and to one another, so without this check the crawl
        // would not end.
        if (visited.contains(page.path()))
            continue;
        visited << page.path();
        // A qrc URL and a resource file name differ in their prefix: the path "/help/index.html"
        // becomes ":/help/index.html" for QFile.
        QVERIFY2(QFile::exists(QLatin1Char(':') + page.path()), qPrintable(page.toString()));
        browser->setSource(page);
        QVERIFY2(!browser->documentTitle().isEmpty(), qPrintable(page.toString()));
        const QList<Link> links = linksOf(browser->document());
        if (page.path() != QLatin1String("/help/index.html")) {
            // Every page leads back to the contents.
            QVERIFY2(std::any_of(links.begin(), links.end(),
                                 [](const Link &l) { return l.href == QLatin1String("index.html"); }),
                     qPrintable(page.toString()));
        }
        for (const Link &link : links) {
            // Links are relative to the page they stand on: "filescan.html" on
            // qrc:/help/index.html becomes qrc:/help/filescan.html.
            const QUrl target = page.resolved(QUrl(link.href));
            QCOMPARE(target.scheme(), QStringLiteral("qrc")); // the help needs no network
            if (target.hasFragment())
                fragments << qMakePair(target.adjusted(QUrl::RemoveFragment), target.fragment());
            // Without its fragment, a link to a place on the same page is the page itself and is
            // skipped as visited.
            pending << target.adjusted(QUrl::RemoveFragment);
        }
    }
    // Runs after the crawl, which has by then proved that the pages exist. Each is loaded again
    // because the browser holds one document at a time.
    for (const auto &[page, anchor] : fragments) {
        browser->setSource(page);
        QVERIFY2(anchorNamesOf(browser->document()).contains(anchor),
                 qPrintable(page.toString() + QLatin1Char('#') + anchor));
    }
    // And no page of the help is left unreachable from the contents.
    const QStringList files = QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")});
    // With an empty listing the loop below would pass without checking a single file.
    QVERIFY(files.contains(QStringLiteral("index.html")));
    for (const QString &file : files)
        QVERIFY2(visited.contains(QStringLiteral("/help/") + file), qPrintable(file));
}

void TestAbout::saveListHelpTellsOfTheExtension()
{
    // Save List adds ".sav" to a name typed without an extension (test_listfiles): the help
    // says so and never the opposite.
    QFile page(QStringLiteral(":/help/listfiles.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QTextDocument document;
    document.setHtml(QString::fromUtf8(page.readAll()));
    // Plain text with its white space collapsed, so that neither markup nor a line break inside
    // the sentence hides it from the search.
    const QString text = document.toPlainText().simplified();
    QVERIFY2(text.contains(QLatin1String("A name typed without an extension gets .sav")),
             qPrintable(text));
    QVERIFY(!text.contains(QLatin1String("does not add the extension")));
    QVERIFY(!text.contains(QLatin1String("type the .sav yourself")));
}

void TestAbout::clickingALinkOpensItsPage()
{
    QTextBrowser *browser = openHelp();
    QVERIFY(browser);
    HelpWindow *help = HelpWindow::openWindow();
    // The click below needs real coordinates, which the browser has only once it is laid out on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(help));
    const QList<Link> links = linksOf(browser->document());
    const auto it = std::find_if(links.begin(), links.end(),
                                 [](const Link &l) { return l.href == QLatin1String("filescan.html"); });
    // Stops here if the contents have no such link, before the end iterator is dereferenced.
    QVERIFY(it != links.end());
    browser->setTextCursor(it->cursor);
    // Scrolls first, because cursorRect() is measured in the viewport as it stands: a link further
    // down would give a point outside it, and the click would miss.
    browser->ensureCursorVisible();
    const QPoint at = browser->cursorRect(it->cursor).center();
    // The viewport, not the browser, receives mouse events in a scroll area, and `at` is in its
    // coordinates.
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(browser->source(), QUrl(QStringLiteral("qrc:/help/filescan.html")));
    QCOMPARE(browser->documentTitle(), QStringLiteral("File Scan"));

    auto *back = help->findChild<QAbstractButton *>(QStringLiteral("helpBack"));
    QVERIFY(back && back->isEnabled());
    // The link is the one step taken since the help opened, so going back once has to end at the
    // contents.
    back->click();
    QCOMPARE(browser->source(), QUrl(HelpFilePath()));
}

// Supplies main() with a QApplication and runs the private slots in the order they are declared.
// The moc include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestAbout)
#include "test_about.moc"
