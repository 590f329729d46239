/*
 * Checks the options dialog first as a plain widget, then through the main window that opens it,
 * stores its result and reads the open file again. Dialog tests find the controls by object name
 * and compare them with a JsonImportOptions record. Window tests describe the user's actions as a
 * list of short steps, which a timer carries out while the dialog's own event loop is running.
 * What the window then did is read from the calls the fixture adapter recorded and from a second
 * dialog opened afterwards. Each test gets its own fixture, directory and window.
 */
#include "FixtureControl.h"
#include "JsonImportOptionsDialog.h"
#include "MainWindow.h"
#include "NavigableTreeWidget.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

// Test data columns store their values as QVariant, which needs the record to be a known metatype.
Q_DECLARE_METATYPE(JsonImportOptions)

// The dialog on its own, and the window's File > JSON Import Options: what it stores and when
// it reads the open file again. The window runs the dialog modally, so a timer drives it.
class TestJsonImportOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dialogIsBuiltAsDescribed();
    void seedShowsTheRecord_data();
    void seedShowsTheRecord();
    void overrideBoxEnablesTheValueControls();
    void selectedOptionsAreAsTyped();
    void resetShowsDefaultsAndKeepsTheDialogOpen();
    void buttonsCloseTheDialog_data();
    void buttonsCloseTheDialog();
    void acceptedOptionsAreStoredAndReread_data();
    void acceptedOptionsAreStoredAndReread();
    void refusedSettingIsReportedAsLoadError();
    void tupleModeShowsAnArrayAsTupleRow();

private:
    void openWindow(const QString &adapter);
    bool runDialog(const std::function<void(JsonImportOptionsDialog &)> &drive);
    bool runScript(const QStringList &steps);
    QString writeFixture(const QString &name);

    // Members are destroyed in reverse order, so the window goes before the directory with its
    // open file and before the fixture. cleanup() keeps the same order.
    std::unique_ptr<FixtureControl> fixture;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainWindow> window;
};

namespace {

// Gives null when no child has both this name and this type. The callers use the result directly,
// so the object names in the dialog are part of what these tests depend on.
template <typename T> T *child(QWidget &dialog, const char *name)
{
    return dialog.findChild<T *>(QString::fromLatin1(name));
}

// The word override is special only after a member function's declarator, so it can name a
// parameter here.
JsonImportOptions options(bool override, const QString &trueText, const QString &falseText,
    const QString &nullText, const QString &arrays)
{
    JsonImportOptions record;
    record.overrideDefaults = override;
    record.jsonValueTrue = trueText;
    record.jsonValueFalse = falseText;
    record.jsonValueNull = nullText;
    record.convertJsonArraysTo = arrays;
    return record;
}

// The state of the four value controls, which move together.
QList<bool> valueControlsEnabled(QWidget &dialog)
{
    // The order is true, false, null, array mode. Comparing the whole list with allOf() catches a
    // single control that did not follow the others.
    return {child<QLineEdit>(dialog, "trueEdit")->isEnabled(),
        child<QLineEdit>(dialog, "falseEdit")->isEnabled(),
        child<QLineEdit>(dialog, "nullEdit")->isEnabled(),
        child<QComboBox>(dialog, "arrayModeComboBox")->isEnabled()};
}

QList<bool> allOf(bool enabled)
{
    return {enabled, enabled, enabled, enabled};
}

// The dialog must hold just one button box, since the search takes the first it finds. Null comes
// back when the box lacks the button asked for.
QPushButton *standardButton(QWidget &dialog, QDialogButtonBox::StandardButton which)
{
    return dialog.findChild<QDialogButtonBox *>()->button(which);
}

// Applies one step of a dialog script: "check" clicks the override box, "true=TEXT" types
// the true value, "arrays=VALUE" picks an array mode by its value, "reset", "ok", "cancel"
// press those buttons.
void applyStep(JsonImportOptionsDialog &dialog, const QString &step)
{
    // The click toggles the box, so "check" twice in one script leaves it as it was. What a single
    // "check" does depends on the state in which the dialog opened.
    if (step == QLatin1String("check"))
        child<QCheckBox>(dialog, "overrideCheckBox")->click();
    else if (step.startsWith(QLatin1String("true=")))
        child<QLineEdit>(dialog, "trueEdit")->setText(step.mid(5));
    else if (step.startsWith(QLatin1String("arrays="))) {
        // "arrays=" has seven characters, so "arrays=tuple" leaves "tuple". The search is by the
        // stored value, not by the longer text shown; a value not in the list gives index -1 and
        // clears the selection.
        auto *box = child<QComboBox>(dialog, "arrayModeComboBox");
        box->setCurrentIndex(box->findData(step.mid(7)));
    } else if (step == QLatin1String("reset"))
        child<QPushButton>(dialog, "resetButton")->click();
    else if (step == QLatin1String("ok"))
        standardButton(dialog, QDialogButtonBox::Ok)->click();
    else if (step == QLatin1String("cancel"))
        standardButton(dialog, QDialogButtonBox::Cancel)->click();
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

} // namespace

void TestJsonImportOptions::initTestCase()
{
    // Runs once, ahead of every test, so that no window exists before the settings are isolated.
    windowtest::isolateSettings();
}

void TestJsonImportOptions::init()
{
    fixture = std::make_unique<FixtureControl>();
    dir = std::make_unique<QTemporaryDir>();
    // When this fails in init(), the test function itself is not run.
    QVERIFY(dir->isValid());
}

// Also runs after a failed test, where a check has returned early. The window goes first because
// it may still have a file from the directory open and work with the fixture's adapter.
void TestJsonImportOptions::cleanup()
{
    window.reset();
    dir.reset();
    fixture.reset();
}

void TestJsonImportOptions::openWindow(const QString &adapter)
{
    window = std::make_unique<MainWindow>(adapter);
    window->resize(1000, 700);
    window->show();
}

// Opens the dialog through the window's action and lets drive close it. False when no dialog
// came up.
bool TestJsonImportOptions::runDialog(const std::function<void(JsonImportOptionsDialog &)> &drive)
{
    // The timer and the flag are locals captured by reference. That holds because trigger() does
    // not return while the modal dialog is open, and the timer dies with this call, so the lambda
    // cannot run later.
    bool driven = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        // Null as long as no modal widget is up, or when it is some other kind of dialog. The
        // timer then keeps running and looks again 10 ms later.
        auto *dialog = qobject_cast<JsonImportOptionsDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the script runs: a step that processes events could otherwise let the
        // timer start the same script a second time.
        driver.stop();
        driven = true;
        drive(*dialog);
        // A script that left the dialog open must not leave the test waiting.
        if (dialog->isVisible())
            dialog->reject();
    });
    // Has to start before the trigger below, which blocks until the dialog is closed.
    driver.start(10);
    window->findChild<QAction *>(QStringLiteral("jsonImportOptionsAction"))->trigger();
    // Still false when the action returned without opening the dialog, which lets the caller's
    // check fail instead of passing on an empty run.
    return driven;
}

bool TestJsonImportOptions::runScript(const QStringList &steps)
{
    return runDialog([&steps](JsonImportOptionsDialog &dialog) {
        for (const QString &step : steps)
            applyStep(dialog, step);
    });
}

QString TestJsonImportOptions::writeFixture(const QString &name)
{
    // The content is the same for every name: a root with one child "answer" holding 42. Only the
    // file's extension can then make the window treat two fixtures differently. An empty result
    // means that writing failed.
    const QString path = dir->filePath(name);
    return FixtureControl::writeFixture(path,
               QJsonObject{{"label", "root"},
                   {"children",
                       QJsonArray{QJsonObject{{"label", "answer"}, {"values", QJsonArray{42}}}}}})
        ? path
        : QString();
}

void TestJsonImportOptions::dialogIsBuiltAsDescribed()
{
    JsonImportOptionsDialog dialog(JsonImportOptions{});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("JSON Import Options"));
    // Looked up without a name, so the note has to be the first label found, ahead of those of the
    // form rows.
    auto *note = dialog.findChild<QLabel *>();
    QVERIFY(note->wordWrap());
    QCOMPARE(note->text(),
        QStringLiteral("These options only affect .json files (via HALCON's read_dict operator) "
                       "and have no effect on .hdict files."));
    QCOMPARE(child<QCheckBox>(dialog, "overrideCheckBox")->text(),
        QStringLiteral("Override HALCON's default JSON import options"));

    // Labels and fields are gathered in two parallel lists, so a label set beside the wrong field
    // fails just as a missing row does. The fields are compared as pointers, that is, as the very
    // widgets the other tests look up by name.
    auto *form = dialog.findChild<QFormLayout *>();
    QStringList rowLabels;
    QList<QWidget *> rowFields;
    for (int row = 0; row < form->rowCount(); ++row) {
        rowLabels
            << qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget())->text();
        rowFields << form->itemAt(row, QFormLayout::FieldRole)->widget();
    }
    QCOMPARE(rowLabels,
        QStringList({"Value for JSON true:", "Value for JSON false:", "Value for JSON null:",
            "Convert JSON arrays to:"}));
    QCOMPARE(rowFields,
        QList<QWidget *>({child<QLineEdit>(dialog, "trueEdit"),
            child<QLineEdit>(dialog, "falseEdit"), child<QLineEdit>(dialog, "nullEdit"),
            child<QComboBox>(dialog, "arrayModeComboBox")}));

    // Each entry has a text to read and a value to store. The order matters too: other tests here
    // rely on index 0 being dict, 1 tuple and 2 tuple_if_possible.
    auto *box = child<QComboBox>(dialog, "arrayModeComboBox");
    QStringList texts;
    QStringList values;
    for (int i = 0; i < box->count(); ++i) {
        texts << box->itemText(i);
        values << box->itemData(i).toString();
    }
    QCOMPARE(values, QStringList({"dict", "tuple", "tuple_if_possible"}));
    QCOMPARE(texts,
        QStringList({"dict (default) - arrays become nested dicts with integer keys",
            "tuple - arrays become tuples; fails if an array contains an array",
            "tuple_if_possible - tuple where possible, dict otherwise"}));
    QCOMPARE(
        child<QPushButton>(dialog, "resetButton")->text(), QStringLiteral("Reset to Defaults"));
    QVERIFY(standardButton(dialog, QDialogButtonBox::Ok));
    QVERIFY(standardButton(dialog, QDialogButtonBox::Cancel));
}

void TestJsonImportOptions::seedShowsTheRecord_data()
{
    QTest::addColumn<JsonImportOptions>("record");
    QTest::addColumn<int>("expectedEntry");

    QTest::newRow("defaults") << JsonImportOptions{} << 0;
    QTest::newRow("override with tuple") << options(true, "yes", "no", "", "tuple") << 1;
    // The blanks around "no" must survive, and the texts must be shown although their controls are
    // disabled.
    QTest::newRow("values kept while the override is off")
        << options(false, "yes", " no ", "none", "tuple_if_possible") << 2;
    // A plain lookup of "list" gives -1, which would leave the box with nothing selected; entry 0
    // is expected instead.
    QTest::newRow("an unknown mode shows the first entry")
        << options(true, "1", "0", "HNULL", "list") << 0;
    // "Tuple" is not "tuple", so it counts as unknown and gives entry 0, not 1.
    QTest::newRow("modes compare case-sensitively")
        << options(true, "1", "0", "HNULL", "Tuple") << 0;
}

void TestJsonImportOptions::seedShowsTheRecord()
{
    QFETCH(JsonImportOptions, record);
    QFETCH(int, expectedEntry);

    JsonImportOptionsDialog dialog(record);
    QCOMPARE(child<QCheckBox>(dialog, "overrideCheckBox")->isChecked(), record.overrideDefaults);
    QCOMPARE(child<QLineEdit>(dialog, "trueEdit")->text(), record.jsonValueTrue);
    QCOMPARE(child<QLineEdit>(dialog, "falseEdit")->text(), record.jsonValueFalse);
    QCOMPARE(child<QLineEdit>(dialog, "nullEdit")->text(), record.jsonValueNull);
    QCOMPARE(child<QComboBox>(dialog, "arrayModeComboBox")->currentIndex(), expectedEntry);
    QCOMPARE(valueControlsEnabled(dialog), allOf(record.overrideDefaults));

    // Seeding again over a changed dialog shows the record as well, enabled state included.
    dialog.seedFields(options(!record.overrideDefaults, "a", "b", "c", "tuple"));
    // The seeding just before turned the override round and picked entry 1, so every state checked
    // below has to come from this call. In the row that expects entry 1 anyway, the enabled state
    // is what shows the difference.
    dialog.seedFields(record);
    QCOMPARE(child<QComboBox>(dialog, "arrayModeComboBox")->currentIndex(), expectedEntry);
    QCOMPARE(valueControlsEnabled(dialog), allOf(record.overrideDefaults));
}

void TestJsonImportOptions::overrideBoxEnablesTheValueControls()
{
    JsonImportOptionsDialog dialog(JsonImportOptions{});
    auto *overrideBox = child<QCheckBox>(dialog, "overrideCheckBox");
    QCOMPARE(valueControlsEnabled(dialog), allOf(false));
    overrideBox->click();
    QCOMPARE(valueControlsEnabled(dialog), allOf(true));
    overrideBox->click();
    QCOMPARE(valueControlsEnabled(dialog), allOf(false));
    // After two clicks the box is unchecked again, so this call alone enables the controls; it
    // does not look at the box.
    dialog.setFieldsEnabled(true);
    QCOMPARE(valueControlsEnabled(dialog), allOf(true));
}

void TestJsonImportOptions::selectedOptionsAreAsTyped()
{
    JsonImportOptionsDialog dialog(options(true, "1", "0", "HNULL", "dict"));
    // Typing goes in after the seeded "1", which gives "1 yes " with both blanks kept. The
    // setText() used for the null value replaces the old text instead.
    QTest::keyClicks(child<QLineEdit>(dialog, "trueEdit"), QStringLiteral(" yes "));
    // An empty text is a value like any other and must not turn back into the default "0".
    child<QLineEdit>(dialog, "falseEdit")->clear();
    child<QLineEdit>(dialog, "nullEdit")->setText(QStringLiteral("2.5"));
    child<QComboBox>(dialog, "arrayModeComboBox")->setCurrentIndex(2);

    JsonImportOptions selected = dialog.selectedOptions();
    QVERIFY(selected.overrideDefaults);
    QCOMPARE(selected.jsonValueTrue, QStringLiteral("1 yes "));
    QCOMPARE(selected.jsonValueFalse, QString());
    QCOMPARE(selected.jsonValueNull, QStringLiteral("2.5"));
    QCOMPARE(selected.convertJsonArraysTo, QStringLiteral("tuple_if_possible"));

    // Turning the override off clears only the flag; the typed texts stay in the record.
    child<QCheckBox>(dialog, "overrideCheckBox")->click();
    selected = dialog.selectedOptions();
    QVERIFY(!selected.overrideDefaults);
    QCOMPARE(selected.jsonValueTrue, QStringLiteral("1 yes "));
}

void TestJsonImportOptions::resetShowsDefaultsAndKeepsTheDialogOpen()
{
    JsonImportOptionsDialog dialog(options(true, "yes", "no", "none", "tuple"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(child<QPushButton>(dialog, "resetButton"), Qt::LeftButton);

    QVERIFY(dialog.isVisible());
    // A dialog that has not been closed also has the result Rejected, so this only rules out an
    // accept. That the dialog is still open is shown by the visibility check before it.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!child<QCheckBox>(dialog, "overrideCheckBox")->isChecked());
    QCOMPARE(child<QLineEdit>(dialog, "trueEdit")->text(), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(dialog, "falseEdit")->text(), QStringLiteral("0"));
    QCOMPARE(child<QLineEdit>(dialog, "nullEdit")->text(), QStringLiteral("HNULL"));
    QCOMPARE(child<QComboBox>(dialog, "arrayModeComboBox")->currentData().toString(),
        QStringLiteral("dict"));
    QCOMPARE(valueControlsEnabled(dialog), allOf(false));
}

void TestJsonImportOptions::buttonsCloseTheDialog_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expectedResult");
    QTest::newRow("OK accepts") << "ok" << int(QDialog::Accepted);
    QTest::newRow("Cancel rejects") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("Escape rejects") << "escape" << int(QDialog::Rejected);
}

void TestJsonImportOptions::buttonsCloseTheDialog()
{
    QFETCH(QString, how);
    QFETCH(int, expectedResult);

    JsonImportOptionsDialog dialog(JsonImportOptions{});
    // Attached before the dialog is shown, so no finish can be missed.
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Escape is a key and not one of the script's steps, so it is sent here; the other rows go
    // through applyStep().
    if (how == QLatin1String("escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        applyStep(dialog, how);
    // Exactly one signal: a button wired to close the dialog twice would fail here.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), expectedResult);
    QVERIFY(!dialog.isVisible());
}

// The column "earlier" is a script run before the one under test, to store something first. An
// empty expectedParse means that the file must not be read again. The scripts count on a new
// window starting from the defaults, since "check" toggles the box.
void TestJsonImportOptions::acceptedOptionsAreStoredAndReread_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("earlier");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expectedParse");
    QTest::addColumn<JsonImportOptions>("expectedStored");

    // The blank at the end matters: "vx_reader_parse_file" is also the beginning of the name with
    // options, and without the blank a call of either kind would pass as the plain one.
    const QString plain = QStringLiteral("vx_reader_parse_file ");
    const QString withOptions = QStringLiteral("vx_reader_parse_file_with_options ");
    const JsonImportOptions defaults;
    const JsonImportOptions typedYes = options(true, "yes", "0", "HNULL", "dict");

    QTest::newRow("OK without changes re-reads the open .json file")
        << "a.json" << QStringList() << QStringList{"ok"} << plain << defaults;
    QTest::newRow("Cancel after editing keeps the settings and does not re-read")
        << "a.json" << QStringList() << QStringList{"check", "true=yes", "arrays=tuple", "cancel"}
        << QString() << defaults;
    QTest::newRow("an override re-reads with the settings")
        << "a.json" << QStringList() << QStringList{"check", "true=yes", "arrays=tuple", "ok"}
        << withOptions << options(true, "yes", "0", "HNULL", "tuple");
    // The box is checked, "yes" is typed, and the box is unchecked again. The text is stored, yet
    // the file is read by the call without options.
    QTest::newRow("values typed with the override off are kept, the defaults are used")
        << "a.json" << QStringList() << QStringList{"check", "true=yes", "check", "ok"} << plain
        << options(false, "yes", "0", "HNULL", "dict");
    // The earlier script stored "yes". Reset changes only what the dialog shows, so after Cancel
    // the next dialog must show "yes" again.
    QTest::newRow("Reset then Cancel keeps the previous settings")
        << "a.json" << QStringList{"check", "true=yes", "ok"} << QStringList{"reset", "cancel"}
        << QString() << typedYes;
    QTest::newRow("Reset then OK stores the defaults")
        << "a.json" << QStringList{"check", "true=yes", "ok"} << QStringList{"reset", "ok"} << plain
        << defaults;
    // The settings are stored all the same; only the second read is left out.
    QTest::newRow("an open .hdict file is not re-read")
        << "a.hdict" << QStringList() << QStringList{"check", "true=yes", "ok"} << QString()
        << typedYes;
    QTest::newRow("an open .JSON file in capitals is re-read")
        << "A.JSON" << QStringList() << QStringList{"check", "true=yes", "ok"} << withOptions
        << typedYes;
    QTest::newRow("with no file open the settings are only stored")
        << QString() << QStringList() << QStringList{"check", "true=yes", "ok"} << QString()
        << typedYes;
}

void TestJsonImportOptions::acceptedOptionsAreStoredAndReread()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, earlier);
    QFETCH(QStringList, steps);
    QFETCH(QString, expectedParse);
    QFETCH(JsonImportOptions, expectedStored);

    openWindow(FixtureControl::libraryPath());
    if (!fileName.isEmpty()) {
        const QString path = writeFixture(fileName);
        QVERIFY(!path.isEmpty());
        window->openPath(path);
        // Makes sure the file was loaded before the dialog is used, so that a missing second read
        // cannot be blamed on a failed first one.
        QCOMPARE(window->findChild<QTreeWidget *>("treeWidget")->topLevelItem(0)->text(0),
            QStringLiteral("answer"));
    }
    if (!earlier.isEmpty())
        QVERIFY(runScript(earlier));

    // Forgets the calls made by opening the file and by the earlier script, so that the count
    // below covers only the steps under test.
    fixture->reset();
    QVERIFY(runScript(steps));
    // This beginning is shared by the calls with and without options, so an unexpected one of
    // either kind is counted too.
    const QStringList parses = fixture->calls(QStringLiteral("vx_reader_parse"));
    if (expectedParse.isEmpty()) {
        QCOMPARE(parses, QStringList());
    } else {
        QCOMPARE(parses.size(), 1);
        QVERIFY2(parses.first().startsWith(expectedParse), qPrintable(parses.first()));
        QVERIFY2(parses.first().contains(fileName), qPrintable(parses.first()));
    }

    // The next dialog starts from what the window stored.
    JsonImportOptions shown;
    QList<bool> shownEnabled;
    // The values are copied out while the dialog is open, as it is not to be used once runDialog()
    // has returned. Closing with Cancel keeps this look from storing anything itself.
    QVERIFY(runDialog([&](JsonImportOptionsDialog &dialog) {
        shown = dialog.selectedOptions();
        shownEnabled = valueControlsEnabled(dialog);
        applyStep(dialog, QStringLiteral("cancel"));
    }));
    QCOMPARE(shown.overrideDefaults, expectedStored.overrideDefaults);
    QCOMPARE(shown.jsonValueTrue, expectedStored.jsonValueTrue);
    QCOMPARE(shown.jsonValueFalse, expectedStored.jsonValueFalse);
    QCOMPARE(shown.jsonValueNull, expectedStored.jsonValueNull);
    QCOMPARE(shown.convertJsonArraysTo, expectedStored.convertJsonArraysTo);
    QCOMPARE(shownEnabled, allOf(expectedStored.overrideDefaults));
}

void TestJsonImportOptions::refusedSettingIsReportedAsLoadError()
{
    openWindow(FixtureControl::libraryPath());
    window->openPath(writeFixture(QStringLiteral("a.json")));
    // Set only after the file was opened, and for the call with options alone. The first load
    // therefore succeeds, and the refusal hits the second read that the script sets off.
    fixture->refuse("vx_reader_parse_file_with_options", QStringLiteral("bad JSON value"));
    QVERIFY(runScript({"check", "true=yes", "ok"}));
    QCOMPARE(window->statusBar()->currentMessage(),
        QStringLiteral("Failed to parse a.json: bad JSON value"));
    // The rows of the first load must not stay behind beside the error message.
    QCOMPARE(window->findChild<QTreeWidget *>("treeWidget")->topLevelItemCount(), 0);
}

void TestJsonImportOptions::tupleModeShowsAnArrayAsTupleRow()
{
    const QString path = dir->filePath(QStringLiteral("heights.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"heights": [3, 1, 4]})");
    // Closed before the window opens the path, so that the text has left the file's buffer and is
    // on disk.
    file.close();

    // This test uses another adapter than the fixture's, because the result depends on how the
    // JSON is really converted. The macro has to expand to a plain string literal.
    openWindow(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    window->openPath(path);
    auto *tree = window->findChild<QTreeWidget *>("treeWidget");
    QTreeWidgetItem *row = tree->topLevelItem(0);
    QCOMPARE(row->text(0), QStringLiteral("heights"));
    QCOMPARE(row->text(1), QStringLiteral("dict"));
    // Child rows are made on request, so they can be counted only after this call. Under the
    // default mode the array of three numbers is a dict with three entries.
    qobject_cast<NavigableTreeWidget *>(tree)->requestChildRows(row);
    QCOMPARE(row->childCount(), 3);

    QVERIFY(runScript({"check", "arrays=tuple", "ok"}));
    // Fetched anew, since the second read fills the tree again and the old pointer must not be
    // used after it.
    row = tree->topLevelItem(0);
    QCOMPARE(row->text(0), QStringLiteral("heights"));
    // The number in brackets is the element count. The same array is now a single row without
    // children, with its numbers in the value column.
    QCOMPARE(row->text(1), QStringLiteral("tuple[3]"));
    QCOMPARE(row->childCount(), 0);
    QVERIFY2(row->text(2).contains(QStringLiteral("3, 1, 4")), qPrintable(row->text(2)));
}

QTEST_MAIN(TestJsonImportOptions)
#include "tst_jsonimportoptions.moc"
