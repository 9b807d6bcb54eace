/*
 * Builds the five design pages and keeps them in step with one TReportSettings model. The
 * constructor makes the pages and wires their signals along two paths: list, button and layout
 * clicks run a model method through Act, which then redraws all pages with Refresh, while typed
 * text and a few radio buttons are written straight to the model. Refresh copies model to widgets
 * under showing_, so that signals raised by its own setters are not taken for input. The font and
 * colour dialogs sit behind replaceable choosers shared by the whole process. What the designer
 * window must know leaves through TitleChanged and ButtonsChanged.
 */
#include "reports/reportsettingstabs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Holds the one font chooser for the whole process, created at the first call. It is returned by
// reference, so SetFontChooser replaces the stored object itself, and ChangeFontClick sees the new
// one at its next click.
FontChooser &Fonts()
{
    static FontChooser chooser;
    return chooser;
}

// Separate from Fonts(): replacing one chooser leaves the other dialog as it was.
ColorChooser &Colors()
{
    static ColorChooser chooser;
    return chooser;
}

// A length box: digits and "." only (backspace and the editing keys work as always).
QLineEdit *NumberBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    // The pattern looks at characters, not at the value: "2.54" passes, and so do an empty box and
    // "1.2.3", while "-" and "," are refused. The text therefore reaches the model as a string,
    // not as a checked number. A validator holds back typing only; setText from Refresh is not
    // filtered.
    static const QRegularExpression numberKeys(QStringLiteral("[0-9.]*"));
    box->setValidator(new QRegularExpressionValidator(numberKeys, box));
    box->setMaximumWidth(90);
    return box;
}

QPushButton *Button(const QString &caption, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// No id is given to the group, so the click handlers ask the buttons themselves with isChecked().
// A QButtonGroup is exclusive by default, so checking one button, by click or by setChecked,
// clears the others of its group.
QRadioButton *TabRadio(const QString &caption, const char *name, QWidget *parent, QButtonGroup *group)
{
    auto *radio = new QRadioButton(caption, parent);
    radio->setObjectName(name);
    group->addButton(radio);
    return radio;
}

// A small drawing of a sheet, upright or on its side.
QPixmap SheetPicture(bool portrait, bool lines)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // The same 34 by 50 sheet in both cases with its sides swapped, roughly centred in the 64 by
    // 64 picture.
    const QRect sheet = portrait ? QRect(16, 4, 34, 50) : QRect(6, 14, 50, 34);
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::darkGray, 1));
    p.drawRect(sheet);
    if (lines) {
        p.setPen(QPen(Qt::gray, 1));
        // QRect::bottom() is top + height - 1. Upright, top is 4 and bottom 53, so lines run at y
        // = 10, 15, ... 45, eight of them; on its side, top is 14 and bottom 47, which gives five,
        // from 20 to 40.
        for (int y = sheet.top() + 6; y < sheet.bottom() - 4; y += 5)
            p.drawLine(sheet.left() + 4, y, sheet.right() - 4, y);
    } else {
        p.setPen(QPen(Qt::black, 1));
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 14, QFont::Bold));
        p.drawText(sheet, Qt::AlignCenter, QStringLiteral("A"));
    }
    return pixmap;
}

} // namespace

// std::exchange hands back the chooser that was installed before, so a caller can keep it and
// install it again when done.
FontChooser SetFontChooser(FontChooser chooser)
{
    return std::exchange(Fonts(), std::move(chooser));
}

ColorChooser SetColorChooser(ColorChooser chooser)
{
    return std::exchange(Colors(), std::move(chooser));
}

// The object is a child of the tab widget and is deleted with it. The pages are made without a
// parent; addTab gives them one. The widget pointers have no value until their Make method has
// run, so nothing may read them earlier.
TReportSettingsTabs::TReportSettingsTabs(TReportSettings &model, QTabWidget *tabs) : QObject(tabs), m_(model)
{
    DataFieldsTab = MakeDataFields();
    OptionsTab = MakeOptions();
    PageTab = MakePage();
    FontsTab = MakeFonts();
    TitleTab = MakeTitle();
    tabs->addTab(DataFieldsTab, QStringLiteral("Data Fields"));
    tabs->addTab(OptionsTab, QStringLiteral("Options"));
    tabs->addTab(PageTab, QStringLiteral("Page"));
    tabs->addTab(FontsTab, QStringLiteral("Fonts"));
    tabs->addTab(TitleTab, QStringLiteral("Title"));
    // Has to come after all five Make calls, since it writes to widgets on every page. Nobody can
    // be connected to ButtonsChanged yet at this point, so a listener gets its first value from a
    // later Refresh.
    Refresh();
}

// Creates the field lists, width row and group row, then wires them. Apart from the width box,
// each handler here goes through Act, because one action can change the lists, the selection and
// which buttons are enabled.
QWidget *TReportSettingsTabs::MakeDataFields()
{
    auto *page = new QWidget;
    page->setObjectName("DataFieldsTab");
    ListBox1 = new QListWidget(page);
    ListBox1->setObjectName("ListBox1");
    ListBox2a = new QTreeWidget(page);
    ListBox2a->setObjectName("ListBox2a");
    ListBox2a->setRootIsDecorated(false);
    ListBox2a->setHeaderLabels({QStringLiteral("Field Name"), QStringLiteral("Width")});
    IncludeBtn = Button(QStringLiteral("Include Selected Field"), "IncludeBtn", page);
    InLineBtn = Button(QStringLiteral("Include In The Same Line"), "InLineBtn", page);
    IncAllBtn = Button(QStringLiteral("Include All Fields"), "IncAllBtn", page);
    ExcludeBtn = Button(QStringLiteral("Exclude Selected Field"), "ExcludeBtn", page);
    ExAllBtn = Button(QStringLiteral("Exclude All Fields"), "ExAllBtn", page);
    MoveUpBtn = Button(QStringLiteral("Move Up"), "MoveUpBtn", page);
    MoveDownBtn = Button(QStringLiteral("Move Down"), "MoveDownBtn", page);
    WidthLbl = new QLabel(QStringLiteral("Width :"), page);
    WidthLbl->setObjectName("WidthLbl");
    FieldWidthEd = NumberBox(page, "FieldWidthEd");
    WidthHintLbl = new QLabel(QStringLiteral("[in. or cm]"), page);
    SetWidthBtn = Button(QStringLiteral("Set Width"), "SetWidthBtn", page);
    TotalCB = new QCheckBox(QStringLiteral("Total"), page);
    TotalCB->setObjectName("TotalCB");
    SortByCB = new QComboBox(page);
    SortByCB->setObjectName("SortByCB");
    GroupCB = new QCheckBox(QStringLiteral("Group Report by \"Order By\" Field"), page);
    GroupCB->setObjectName("GroupCB");
    // An explicit hide() survives the showing of the page, so the box stays out of sight though it
    // is in the layout. ShowFields still sets its check mark from the model.
    GroupCB->hide();
    GroupByHEd = new QLineEdit(page);
    GroupByHEd->setObjectName("GroupByHEd");
    GroupByHEd->setReadOnly(true);
    IncGroupByBtn = Button(QStringLiteral("Include Selected Field"), "IncGroupByBtn", page);
    BitBtn6z = Button(QStringLiteral("Delete"), "BitBtn6z", page);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {IncludeBtn, InLineBtn, IncAllBtn, ExcludeBtn, ExAllBtn, MoveUpBtn, MoveDownBtn})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *lists = new QHBoxLayout;
    auto *all = new QVBoxLayout;
    all->addWidget(new QLabel(QStringLiteral("All Fields :"), page));
    all->addWidget(ListBox1);
    auto *included = new QVBoxLayout;
    included->addWidget(new QLabel(QStringLiteral("Included Fields :"), page));
    included->addWidget(ListBox2a);
    lists->addLayout(all, 2);
    lists->addLayout(buttons);
    lists->addLayout(included, 3);
    auto *width = new QHBoxLayout;
    width->addWidget(WidthLbl);
    width->addWidget(FieldWidthEd);
    width->addWidget(WidthHintLbl);
    width->addWidget(SetWidthBtn);
    width->addSpacing(12);
    width->addWidget(TotalCB);
    width->addStretch();
    auto *group = new QHBoxLayout;
    group->addWidget(new QLabel(QStringLiteral("Group By :"), page));
    group->addWidget(SortByCB, 1);
    group->addWidget(new QLabel(QStringLiteral("Group Header :"), page));
    group->addWidget(GroupByHEd, 2);
    group->addWidget(IncGroupByBtn);
    group->addWidget(BitBtn6z);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(lists, 1);
    layout->addLayout(width);
    layout->addLayout(group);
    layout->addWidget(GroupCB);

    // ShowFields sets the current row itself, which raises this signal too. Without the showing_
    // test, a Refresh could start another action and with it another Refresh.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!showing_)
            Act([this, row] { m_.SelectField(row); });
    });
    connect(ListBox2a, &QTreeWidget::currentItemChanged, this, [this] {
        if (showing_ || Busy)
            return;
        // The row number is passed on, not the item: Refresh empties and refills this list, so
        // item pointers do not outlive an action. With no current item the row is -1.
        const int row = ListBox2a->indexOfTopLevelItem(ListBox2a->currentItem());
        Act([this, row] { m_.SelectEntry(row); });
    });
    connect(IncludeBtn, &QPushButton::clicked, this, [this] { Act([this] { m_.IncludeSelected(); }); });
    connect(InLineBtn, &QPushButton::clicked, this, [this] { Act([this] { m_.IncludeInLine(); }); });
    connect(IncAllBtn, &QPushButton::clicked, this, [this] { Act([this] { m_.IncludeAll(); }); });
    connect(ExcludeBtn, &QPushButton::clicked, this, [this] { Act([this] { m_.ExcludeSelected(); }); });
    connect(ExAllBtn, &QPushButton::clicked, this, [this] { Act([this] { m_.ExcludeAll(); }); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { Act([this] { m_.MoveUp(); }); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { Act([this] { m_.MoveDown(); }); });
    // Goes to the model at each key without a Refresh; the width is applied only by "Set Width".
    // The copy matters because ShowEntry fills the box from WidthBox, so text not stored there
    // would be lost at the next redraw. textEdited is not raised by setText, so no showing_ test
    // is needed.
    connect(FieldWidthEd, &QLineEdit::textEdited, this, [this](const QString &text) { m_.WidthBox = text; });
    connect(SetWidthBtn, &QPushButton::clicked, this, [this] { Act([this] { m_.SetWidth(); }); });
    // clicked, not toggled: ShowEntry calls setChecked, which raises toggled but not clicked, so a
    // redraw does not set the total again.
    connect(TotalCB, &QCheckBox::clicked, this, [this](bool checked) { Act([this, checked] { m_.SetTotal(checked); }); });
    // textActivated comes only from a choice by the user, so refilling the box or setting its
    // index in ShowFields does not change the grouping.
    connect(SortByCB, &QComboBox::textActivated, this,
            [this](const QString &field) { Act([this, field] { m_.SetGroupBy(field); }); });
    connect(IncGroupByBtn, &QPushButton::clicked, this, [this] { Act([this] { m_.IncludeGroupHeader(); }); });
    connect(BitBtn6z, &QPushButton::clicked, this, [this] { Act([this] { m_.DeleteGroupHeader(); }); });
    return page;
}

QWidget *TReportSettingsTabs::MakeOptions()
{
    auto *page = new QWidget;
    page->setObjectName("OptionsTab");
    // One group for each question, so that a single buttonClicked connection serves all of its
    // radio buttons.
    auto *names = new QButtonGroup(page), *layoutGroup = new QButtonGroup(page), *grid = new QButtonGroup(page),
         *units = new QButtonGroup(page);
    auto *namesBox = new QGroupBox(QStringLiteral("Field Names :"), page);
    PrintNamesRB = TabRadio(QStringLiteral("Print Field Names"), "PrintNamesRB", namesBox, names);
    NoNamesRB = TabRadio(QStringLiteral("Don't Print Field Names"), "NoNamesRB", namesBox, names);
    auto *layoutBox = new QGroupBox(QStringLiteral("Report Layout :"), page);
    ColumnsRB = TabRadio(QStringLiteral("Fields In Columns"), "ColumnsRB", layoutBox, layoutGroup);
    RowsRB = TabRadio(QStringLiteral("Fields In Rows"), "RowsRB", layoutBox, layoutGroup);
    RowsNewPageRB = TabRadio(QStringLiteral("Fields In Rows - New Page After Each Record"), "RowsNewPageRB", layoutBox,
                          layoutGroup);
    auto *gridBox = new QGroupBox(QStringLiteral("Grid :"), page);
    PrintGridRB = TabRadio(QStringLiteral("Print Grid"), "PrintGridRB", gridBox, grid);
    NoGridRB = TabRadio(QStringLiteral("Don't Print Grid"), "NoGridRB", gridBox, grid);
    auto *unitsBox = new QGroupBox(QStringLiteral("Units Of Measure :"), page);
    InchesRB = TabRadio(QStringLiteral("inches"), "InchesRB", unitsBox, units);
    CentimetersRB = TabRadio(QStringLiteral("centimeters"), "CentimetersRB", unitsBox, units);
    for (QGroupBox *box : {namesBox, layoutBox, gridBox, unitsBox}) {
        auto *v = new QVBoxLayout(box);
        // findChildren returns the direct children in the order they were created, so the TabRadio
        // calls above fix the order on screen.
        for (QRadioButton *rb : box->findChildren<QRadioButton *>())
            v->addWidget(rb);
    }
    auto *layout = new QGridLayout(page);
    layout->addWidget(namesBox, 0, 0);
    layout->addWidget(layoutBox, 0, 1);
    layout->addWidget(gridBox, 1, 0);
    layout->addWidget(unitsBox, 1, 1);
    layout->setRowStretch(2, 1);

    // Any click on names, layout or grid is a layout change.
    const auto layoutChange = [this] {
        if (showing_)
            return;
        Act([this] {
            m_.SetPrintFieldNames(PrintNamesRB->isChecked());
            m_.SetPrintGrid(PrintGridRB->isChecked());
            // RowsNewPage is what remains when neither of the other two is checked.
            m_.SetLayout(ColumnsRB->isChecked() ? TReportLayout::Columns
                         : RowsRB->isChecked()  ? TReportLayout::Rows
                                                : TReportLayout::RowsNewPage);
        });
    };
    for (QButtonGroup *g : {names, layoutGroup, grid})
        connect(g, &QButtonGroup::buttonClicked, this, layoutChange);
    connect(units, &QButtonGroup::buttonClicked, this, [this] {
        if (showing_)
            return;
        if (Busy) {
            // The click has already moved the radio button, so the redraw puts it back on the unit
            // the model still holds.
            Refresh();
            return;
        }
        Act([this] { m_.SetUnit(InchesRB->isChecked()); });
    });
    return page;
}

// The margin and size boxes write their text to the model as typed, the page size goes through
// Act, and the orientation redraws only its pictures.
QWidget *TReportSettingsTabs::MakePage()
{
    auto *page = new QWidget;
    page->setObjectName("PageTab");
    auto *margins = new QGroupBox(QStringLiteral("Margins in Units"), page);
    LMarginEd = NumberBox(margins, "LMarginEd");
    RMarginEd = NumberBox(margins, "RMarginEd");
    TMarginEd = NumberBox(margins, "TMarginEd");
    BMarginEd = NumberBox(margins, "BMarginEd");
    auto *m = new QGridLayout(margins);
    m->addWidget(new QLabel(QStringLiteral("Left"), margins), 0, 0);
    m->addWidget(LMarginEd, 0, 1);
    m->addWidget(new QLabel(QStringLiteral("Right"), margins), 1, 0);
    m->addWidget(RMarginEd, 1, 1);
    m->addWidget(new QLabel(QStringLiteral("Top"), margins), 2, 0);
    m->addWidget(TMarginEd, 2, 1);
    m->addWidget(new QLabel(QStringLiteral("Bottom"), margins), 3, 0);
    m->addWidget(BMarginEd, 3, 1);

    auto *size = new QGroupBox(QStringLiteral("Page Size in Units"), page);
    PageWidthEd = NumberBox(size, "PageWidthEd");
    PageHeightEd = NumberBox(size, "PageHeightEd");
    PageSizeCB = new QComboBox(size);
    PageSizeCB->setObjectName("PageSizeCB");
    // The order must match the values of TReportPageSize: the index is cast to that type when the
    // user chooses, and Refresh casts the value back to an index. An entry added or moved here
    // needs the same change in the enum.
    PageSizeCB->addItems({QStringLiteral("Letter"), QStringLiteral("Legal"), QStringLiteral("A4"),
                          QStringLiteral("Envelope #10"), QStringLiteral("Custom")});
    PageSizeCB->setToolTip(QStringLiteral("Some Page Sizes may not be accepted by your Printer"));
    auto *s = new QGridLayout(size);
    s->addWidget(new QLabel(QStringLiteral("Width"), size), 0, 0);
    s->addWidget(PageWidthEd, 0, 1);
    s->addWidget(new QLabel(QStringLiteral("Height"), size), 1, 0);
    s->addWidget(PageHeightEd, 1, 1);
    s->addWidget(PageSizeCB, 2, 0, 1, 2);

    auto *orientation = new QGroupBox(QStringLiteral("Page Orientation"), page);
    auto *orientationGroup = new QButtonGroup(page);
    PortraitRB = TabRadio(QStringLiteral("Portrait"), "PortraitRB", orientation, orientationGroup);
    LandscapeRB = TabRadio(QStringLiteral("Landscape"), "LandscapeRB", orientation, orientationGroup);
    OrientationImg = new QLabel(orientation);
    OrientationImg->setObjectName("OrientationImg");
    PaperImg = new QLabel(orientation);
    PaperImg->setObjectName("PaperImg");
    auto *o = new QGridLayout(orientation);
    o->addWidget(PortraitRB, 0, 0);
    o->addWidget(LandscapeRB, 1, 0);
    o->addWidget(OrientationImg, 0, 1, 2, 1);
    o->addWidget(PaperImg, 0, 2, 2, 1);

    auto *layout = new QHBoxLayout(page);
    for (QGroupBox *box : {margins, size, orientation})
        layout->addWidget(box, 0, Qt::AlignTop);
    layout->addStretch();

    // Pairs each box with the address of its model string. The handlers keep these addresses, so
    // the strings must stay where they are for as long as the boxes live.
    const auto edits = {std::pair{LMarginEd, &m_.LMargin}, std::pair{RMarginEd, &m_.RMargin},
                        std::pair{TMarginEd, &m_.TMargin}, std::pair{BMarginEd, &m_.BMargin},
                        std::pair{PageWidthEd, &m_.PageWidth}, std::pair{PageHeightEd, &m_.PageHeight}};
    for (const auto &[box, value] : edits)
        connect(box, &QLineEdit::textEdited, this, [value = value](const QString &text) { *value = text; });
    connect(PageSizeCB, &QComboBox::activated, this,
            [this](int index) { Act([this, index] { m_.SetPageSize(TReportPageSize(index)); }); });
    connect(orientationGroup, &QButtonGroup::buttonClicked, this, [this] {
        // Written directly, with no Refresh: the radio button already shows the choice, and the
        // width and height boxes keep their text.
        m_.IsPortrait = PortraitRB->isChecked();
        ShowOrientation();
    });
    return page;
}

// The three boxes only display the model's font. Changes come in through the two buttons, whose
// dialogs use this page as their parent.
QWidget *TReportSettingsTabs::MakeFonts()
{
    auto *page = new QWidget;
    page->setObjectName("FontsTab");
    FontNameEd = new QLineEdit(page);
    FontNameEd->setObjectName("FontNameEd");
    FontStyleEd = new QLineEdit(page);
    FontStyleEd->setObjectName("FontStyleEd");
    FontSizeEd = new QLineEdit(page);
    FontSizeEd->setObjectName("FontSizeEd");
    for (QLineEdit *box : {FontNameEd, FontStyleEd, FontSizeEd})
        box->setReadOnly(true);
    ChangeFontBtn = Button(QStringLiteral("Change Font"), "ChangeFontBtn", page);
    FontColorBtn = Button(QStringLiteral("Font Color"), "FontColorBtn", page);
    auto *layout = new QGridLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Font Name:"), page), 0, 0);
    layout->addWidget(FontNameEd, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Font Style:"), page), 1, 0);
    layout->addWidget(FontStyleEd, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Font Size:"), page), 2, 0);
    layout->addWidget(FontSizeEd, 2, 1);
    layout->addWidget(ChangeFontBtn, 3, 1, Qt::AlignLeft);
    layout->addWidget(FontColorBtn, 4, 1, Qt::AlignLeft);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(5, 1);
    connect(ChangeFontBtn, &QPushButton::clicked, this, &TReportSettingsTabs::ChangeFontClick);
    connect(FontColorBtn, &QPushButton::clicked, this, &TReportSettingsTabs::FontColorClick);
    return page;
}

QWidget *TReportSettingsTabs::MakeTitle()
{
    auto *page = new QWidget;
    page->setObjectName("TitleTab");
    TitleEd = new QLineEdit(page);
    TitleEd->setObjectName("TitleEd");
    auto *options = new QGroupBox(QStringLiteral("Title Options"), page);
    auto *optionsGroup = new QButtonGroup(page);
    FirstPageRB = TabRadio(QStringLiteral("Print On First Page Only"), "FirstPageRB", options, optionsGroup);
    AllPagesRB = TabRadio(QStringLiteral("Print On All Pages"), "AllPagesRB", options, optionsGroup);
    auto *numbers = new QGroupBox(QStringLiteral("Page Numbers/Date"), page);
    auto *numbersGroup = new QButtonGroup(page);
    NoPageNoRB = TabRadio(QStringLiteral("Do Not Print"), "NoPageNoRB", numbers, numbersGroup);
    PageNoTopRB = TabRadio(QStringLiteral("Print At The Top"), "PageNoTopRB", numbers, numbersGroup);
    PageNoBottomRB = TabRadio(QStringLiteral("Print At The Bottom"), "PageNoBottomRB", numbers, numbersGroup);
    for (QGroupBox *box : {options, numbers}) {
        auto *v = new QVBoxLayout(box);
        for (QRadioButton *rb : box->findChildren<QRadioButton *>())
            v->addWidget(rb);
    }
    auto *layout = new QGridLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Report Title:"), page), 0, 0);
    layout->addWidget(TitleEd, 0, 1, 1, 2);
    layout->addWidget(options, 1, 1);
    layout->addWidget(numbers, 1, 2);
    layout->setRowStretch(2, 1);
    // textChanged is raised by setText as well as by typing, so a title set from outside Refresh
    // also reaches the model and is announced. The showing_ test keeps Refresh from announcing a
    // title that came from the model.
    connect(TitleEd, &QLineEdit::textChanged, this, [this](const QString &title) {
        if (showing_)
            return;
        m_.SetTitle(title);
        emit TitleChanged(title);
    });
    // Nothing else on the pages depends on this choice or on the page number choice below, so both
    // are stored without a redraw.
    connect(optionsGroup, &QButtonGroup::buttonClicked, this,
            [this] { m_.TitleOnAllPages = AllPagesRB->isChecked(); });
    connect(numbersGroup, &QButtonGroup::buttonClicked, this, [this] {
        m_.PageNoAndDate = PageNoTopRB->isChecked()      ? TPageNoAndDate::Top
                           : PageNoBottomRB->isChecked() ? TPageNoAndDate::Bottom
                                                         : TPageNoAndDate::None;
    });
    return page;
}

// The action runs at once, before Act returns, so lambdas may read widgets that still show the
// user's click. The redraw must follow it: a method may change more than was clicked, and the
// widgets then show what the model really holds. If the action throws, there is no redraw.
void TReportSettingsTabs::Act(const std::function<void()> &action)
{
    action();
    Refresh();
}

// Gets a font from the installed chooser, or from Qt's dialog if there is none, and gives it to
// the model. Both ways end in an empty optional on cancel, which leaves model and pages untouched.
void TReportSettingsTabs::ChangeFontClick()
{
    QFont initial = m_.LastFont;
    // A font known only by its name and size, not yet chosen in the dialog, is rebuilt from these
    // texts.
    if (!m_.FontChosen && !m_.FontName.isEmpty()) {
        initial = QFont(m_.FontName);
        // toInt gives 0 for an empty or unreadable size, and Qt takes no point size below 1. So
        // "12" opens the dialog at 12 and "" at 1.
        initial.setPointSize(std::max(1, m_.FontSize.toInt()));
    }
    std::optional<QFont> font;
    if (Fonts()) {
        font = Fonts()(initial, FontsTab);
    } else {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, initial, FontsTab, QStringLiteral("Font"));
        // On cancel getFont still returns a font, the initial one, so ok alone tells a choice from
        // a cancel.
        if (ok)
            font = chosen;
    }
    if (!font)
        return;
    // The font dialog yields no colour, so the current one is passed along and stays.
    m_.SetFont(*font, m_.FontColor);
    Refresh();
}

// Works like ChangeFontClick but sets the colour in the model directly, so the font name, style
// and size are kept.
void TReportSettingsTabs::FontColorClick()
{
    std::optional<QColor> color;
    if (Colors()) {
        color = Colors()(m_.FontColor, FontsTab);
    } else {
        const QColor chosen = QColorDialog::getColor(m_.FontColor, FontsTab, QStringLiteral("Font Color"));
        // QColorDialog reports a cancel by an invalid colour.
        if (chosen.isValid())
            color = chosen;
    }
    if (!color)
        return;
    m_.FontColor = *color;
    m_.FontChosen = true;
    // With no font name there is no font to go with the colour, so LastFont becomes the
    // application's default font, and "Change Font" opens on that one next.
    if (m_.FontName.isEmpty())
        m_.LastFont = QFont();
    Refresh();
}

// Must run with showing_ set, as Refresh does: filling the lists and setting their current rows
// raises the same signals as the user's clicks.
void TReportSettingsTabs::ShowFields()
{
    if (ListBox1->count() != m_.AllFields.size()) {
        ListBox1->clear();
        for (const TReportField &f : std::as_const(m_.AllFields))
            ListBox1->addItem(f.Name);
    }
    ListBox1->setCurrentRow(m_.SelectedField);
    ListBox2a->clear();
    // Added at once: the list tells its view once, however many entries a template has.
    QList<QTreeWidgetItem *> entries;
    entries.reserve(m_.Included.size());
    for (int i = 0; i < m_.Included.size(); ++i) {
        QString width = m_.EntryWidth(i);
        // The list shows the width without its sign: "-1.5" appears as "1.5". The model's own
        // value is not changed.
        if (width.startsWith(QLatin1Char('-')))
            width.remove(0, 1);
        entries << new QTreeWidgetItem({m_.Included[i], width});
    }
    ListBox2a->addTopLevelItems(entries);
    // clear() dropped the selection along with the items, so it is set again from the model. The
    // range test leaves the list without a current entry when SelectedEntry is -1 or past the end.
    if (m_.SelectedEntry >= 0 && m_.SelectedEntry < ListBox2a->topLevelItemCount())
        ListBox2a->setCurrentItem(ListBox2a->topLevelItem(m_.SelectedEntry));
    // Rows layouts show only the names.
    ListBox2a->setColumnHidden(1, m_.IsRowsLayout());
    // The names take 250 pixels when they stand alone, and 200 beside the 50 of the width column,
    // so the total stays the same.
    ListBox2a->setColumnWidth(0, m_.IsRowsLayout() ? 250 : 200);
    ListBox2a->setColumnWidth(1, 50);

    if (SortByCB->count() != m_.GroupByChoices.size()) {
        SortByCB->clear();
        SortByCB->addItems(m_.GroupByChoices);
    }
    // findText gives -1 for a field that is not among the choices; the first choice is shown then.
    SortByCB->setCurrentIndex(std::max(0, SortByCB->findText(m_.GroupByField)));
    GroupCB->setChecked(m_.Grouped);
    GroupByHEd->setText(m_.GroupHeaderText());

    const TFieldButtons b = m_.Buttons();
    IncludeBtn->setEnabled(b.Include);
    IncAllBtn->setEnabled(b.IncludeAll);
    ExcludeBtn->setEnabled(b.Exclude);
    ExAllBtn->setEnabled(b.ExcludeAll);
    MoveUpBtn->setEnabled(b.MoveUp);
    MoveDownBtn->setEnabled(b.MoveDown);
    InLineBtn->setEnabled(b.InLine);
    IncGroupByBtn->setEnabled(b.IncludeGroupHeader);
    // Sent on every redraw, changed or not, while showing_ is still set and the other pages are
    // not yet filled. A listener must not call Refresh: that would send the signal again without
    // end.
    emit ButtonsChanged(b.Run);
}

// Shows the width and total controls as the model's Entry describes them. None of these setters
// raises textEdited or clicked, so nothing is written back to the model.
void TReportSettingsTabs::ShowEntry()
{
    const TEntryView &e = m_.Entry;
    for (QWidget *w : std::initializer_list<QWidget *>{WidthLbl, FieldWidthEd, WidthHintLbl})
        w->setVisible(e.WidthVisible);
    SetWidthBtn->setVisible(e.SetWidthVisible);
    WidthLbl->setText(e.WidthLabel);
    FieldWidthEd->setText(m_.WidthBox);
    TotalCB->setEnabled(e.TotalEnabled);
    TotalCB->setText(e.TotalCaption);
    TotalCB->setChecked(e.TotalChecked);
}

// Called by Refresh and by the orientation click. Both pictures are drawn anew each time from
// IsPortrait.
void TReportSettingsTabs::ShowOrientation()
{
    OrientationImg->setPixmap(SheetPicture(m_.IsPortrait, false));
    PaperImg->setPixmap(SheetPicture(m_.IsPortrait, true));
}

// Safe to repeat, as it only copies from the model. Each setter below relies on showing_ or on a
// signal that Qt raises for user input alone; a new control needs one of the two.
void TReportSettingsTabs::Refresh()
{
    showing_ = true;
    ShowFields();
    ShowEntry();

    (m_.PrintFieldNames ? PrintNamesRB : NoNamesRB)->setChecked(true);
    (m_.Layout == TReportLayout::Columns ? ColumnsRB : m_.Layout == TReportLayout::Rows ? RowsRB : RowsNewPageRB)
        ->setChecked(true);
    (m_.PrintGrid ? PrintGridRB : NoGridRB)->setChecked(true);
    PrintGridRB->setEnabled(m_.GridEnabled);
    NoGridRB->setEnabled(m_.GridEnabled);
    (m_.UseInches ? InchesRB : CentimetersRB)->setChecked(true);

    LMarginEd->setText(m_.LMargin);
    RMarginEd->setText(m_.RMargin);
    TMarginEd->setText(m_.TMargin);
    BMarginEd->setText(m_.BMargin);
    PageWidthEd->setText(m_.PageWidth);
    PageHeightEd->setText(m_.PageHeight);
    // Read-only stops typing but not setText, so the boxes still show the size when it cannot be
    // edited.
    PageWidthEd->setReadOnly(!m_.PageSizeEditable());
    PageHeightEd->setReadOnly(!m_.PageSizeEditable());
    PageSizeCB->setCurrentIndex(int(m_.PageSize));
    (m_.IsPortrait ? PortraitRB : LandscapeRB)->setChecked(true);
    ShowOrientation();

    FontNameEd->setText(m_.FontName);
    FontStyleEd->setText(m_.FontStyle);
    FontSizeEd->setText(m_.FontSize);
    // QColor::name() gives "#rrggbb", so red makes the style "color: #ff0000" and the button's
    // caption shows the chosen colour.
    FontColorBtn->setStyleSheet(QStringLiteral("color: %1").arg(m_.FontColor.name()));

    // setText moves the cursor to the end and clears the undo history, so a box that already shows
    // the title is left alone.
    if (TitleEd->text() != m_.Title)
        TitleEd->setText(m_.Title);
    (m_.TitleOnAllPages ? AllPagesRB : FirstPageRB)->setChecked(true);
    (m_.PageNoAndDate == TPageNoAndDate::Top      ? PageNoTopRB
     : m_.PageNoAndDate == TPageNoAndDate::Bottom ? PageNoBottomRB
                                                  : NoPageNoRB)
        ->setChecked(true);
    // Must be reached on every way out of Refresh. Were the flag left set, list clicks, layout and
    // unit changes and title typing would be ignored from then on.
    showing_ = false;
}
