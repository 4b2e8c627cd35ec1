// The main menu, built from one table, and the three shortcut items that
// press the Say, undo and layout buttons.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <array>

#include "main_window/form1.h"

namespace {

enum class Kind {
    Menu,       // a menu of the bar or a submenu
    Item,       // a command
    Separator,  // a line
    Shortcut,   // a line whose keys work through the window
};

// Check mark of an item at start: none (the item is not checkable), clear or set.
enum class Mark { None, Clear, Set };

using Handler = void (TForm1::*)();

// One row of the menu bar. Depth 0 is a menu of the bar; a row at depth d
// goes into the last menu of depth d - 1 above it.
struct MenuRow {
    int depth;
    Kind kind;
    const char* name;
    const char* caption;  // UTF-8; none for lines
    QMenu* TForm1::*menu;
    QAction* TForm1::*action;
    Handler handler;
    std::array<QKeyCombination, 4> keys;  // unused places hold Qt::Key_unknown
    Mark mark;
};

constexpr MenuRow menu(int depth, const char* name, const char* caption, QMenu* TForm1::*menu)
{
    return {depth, Kind::Menu, name, caption, menu, nullptr, nullptr, {}, Mark::None};
}

constexpr MenuRow item(int depth, const char* name, const char* caption, QAction* TForm1::*action,
                       Handler handler, Mark mark = Mark::None)
{
    return {depth, Kind::Item, name, caption, nullptr, action, handler, {}, mark};
}

constexpr MenuRow line(int depth, const char* name, QAction* TForm1::*action)
{
    return {depth, Kind::Separator, name, nullptr, nullptr, action, nullptr, {}, Mark::None};
}

constexpr MenuRow shortcut(int depth, const char* name, std::array<QKeyCombination, 4> keys,
                           QAction* TForm1::*action, Handler handler)
{
    return {depth, Kind::Shortcut, name, nullptr, nullptr, action, handler, keys, Mark::None};
}

// clang-format off
constexpr MenuRow kMenuBar[] = {
    menu(0, "N1", "&Система", &TForm1::N1),
        item(1, "N2", "&Новый диалог", &TForm1::N2, &TForm1::N2Click),
        // Enter and keypad Enter send as Insert does.
        shortcut(1, "N3", {Qt::Key_Insert, Qt::Key_Return, Qt::Key_Enter, Qt::KeypadModifier | Qt::Key_Enter},
                 &TForm1::N3, &TForm1::N3Click),
        item(1, "N4", "&Выход", &TForm1::N4, &TForm1::N4Click),
    menu(0, "N5", "&Настройки", &TForm1::N5),
        item(1, "N6", "&Цвет основного фона ", &TForm1::N6, &TForm1::N6Click),
        item(1, "N21", "Ц&вет фона поля вывода реплик", &TForm1::N21, &TForm1::N21Click),
        item(1, "N16", "Цв&ет фона поля ввода реплик", &TForm1::N16, &TForm1::N16Click),
        item(1, "N9", "Цве&т шрифтов кнопок на панели", &TForm1::N9, &TForm1::N9Click),
        shortcut(1, "N15", {Qt::CTRL | Qt::Key_Z}, &TForm1::N15, &TForm1::N15Click),
        menu(1, "N7", "Цвет &реплик", &TForm1::N7),
            item(2, "User1", "&User", &TForm1::User1, &TForm1::User1Click),
            item(2, "Cpu1", "&Cpu", &TForm1::Cpu1, &TForm1::Cpu1Click),
            item(2, "Mystring2", "&My string", &TForm1::Mystring2, &TForm1::Mystring2Click),
        shortcut(1, "N36", {Qt::CTRL | Qt::Key_S}, &TForm1::N36, &TForm1::N36Click),
        menu(1, "N10", "&Параметры шрифта", &TForm1::N10),
            item(2, "User2", "&User", &TForm1::User2, &TForm1::User2Click),
            item(2, "Cpu2", "&Cpu", &TForm1::Cpu2, &TForm1::Cpu2Click),
            item(2, "Mystring1", "&My string", &TForm1::Mystring1, &TForm1::Mystring1Click),
        line(1, "N8", &TForm1::N8),
        item(1, "N13", "Вернуть первоначальные настройки", &TForm1::N13, &TForm1::N13Click, Mark::Set),
        line(1, "N14", &TForm1::N14),
        menu(1, "N37", "&Режим", &TForm1::N37),
            item(2, "CpuUser1", "&Cpu\\User", &TForm1::CpuUser1, &TForm1::CpuUser1Click, Mark::Set),
            item(2, "Cpu31", "C&pu\\Cpu", &TForm1::Cpu31, &TForm1::Cpu31Click, Mark::Clear),
        item(1, "N38", "Ре&дактор", &TForm1::N38, &TForm1::N38Click),
        line(1, "N39", &TForm1::N39),
        item(1, "N40", "&Full Screen", &TForm1::N40, &TForm1::N40Click),
    menu(0, "N11", "С&правка", &TForm1::N11),
        item(1, "N12", "&О программе...", &TForm1::N12, &TForm1::N12Click),
};
// clang-format on

constexpr int kMenuDepths = 2;  // the bar's menus and their submenus

QMenu* addMenu(TForm1& window, QMenu* into, const MenuRow& row)
{
    auto* menu = new QMenu(QString::fromUtf8(row.caption), into ? static_cast<QWidget*>(into) : &window);
    menu->setObjectName(QLatin1String(row.name));
    menu->menuAction()->setObjectName(QLatin1String(row.name));
    if (into)
        into->addMenu(menu);
    else
        window.menuBar()->addMenu(menu);
    return menu;
}

QAction* addItem(TForm1& window, QMenu* into, const MenuRow& row)
{
    auto* action = new QAction(QString::fromUtf8(row.caption), &window);
    action->setObjectName(QLatin1String(row.name));
    into->addAction(action);
    // Check marks are set by the handlers themselves: undo the toggle the
    // menu makes before the handler runs.
    const Handler handler = row.handler;
    QObject::connect(action, &QAction::triggered, &window, [&window, action, handler](bool checked) {
        if (action->isCheckable()) {
            const QSignalBlocker block(action);
            action->setChecked(!checked);
        }
        (window.*handler)();
    });
    if (row.mark != Mark::None) {
        action->setCheckable(true);
        action->setChecked(row.mark == Mark::Set);
    }
    return action;
}

QAction* addLine(TForm1& window, QMenu* into, const MenuRow& row)
{
    QAction* action = into->addSeparator();
    action->setParent(&window);
    action->setObjectName(QLatin1String(row.name));
    return action;
}

// A line of the menu whose keys work through the window. The line itself is
// a plain separator (a menu would write a shortcut it carries beside it);
// the keys belong to an action of the window, which is always on, so that
// the input line never takes them for its own (its undo, for one). The
// handler decides from the line's enabled state whether the keys do anything.
QAction* addShortcut(TForm1& window, QMenu* into, const MenuRow& row)
{
    QAction* line = addLine(window, into, row);
    auto* keys = new QAction(&window);
    keys->setObjectName(QLatin1String(row.name) + QStringLiteral("Keys"));
    QList<QKeySequence> sequences;
    for (const QKeyCombination key : row.keys) {
        if (key.key() != Qt::Key_unknown)
            sequences.append(QKeySequence(key));
    }
    keys->setShortcuts(sequences);
    keys->setShortcutContext(Qt::WindowShortcut);
    window.addAction(keys);
    QObject::connect(keys, &QAction::triggered, &window, row.handler);
    QObject::connect(line, &QAction::triggered, &window, row.handler);
    return line;
}

}  // namespace

void TForm1::buildMenus()
{
    menuBar()->setCursor(Qt::ArrowCursor);
    std::array<QMenu*, kMenuDepths> last{};  // the last menu seen at each depth
    for (const MenuRow& row : kMenuBar) {
        QMenu* into = row.depth > 0 ? last[row.depth - 1] : nullptr;
        switch (row.kind) {
        case Kind::Menu:
            this->*row.menu = last[row.depth] = addMenu(*this, into, row);
            break;
        case Kind::Item:
            this->*row.action = addItem(*this, into, row);
            break;
        case Kind::Separator:
            this->*row.action = addLine(*this, into, row);
            break;
        case Kind::Shortcut:
            this->*row.action = addShortcut(*this, into, row);
            break;
        }
    }
}

// A shortcut item fires only while it and its top-level menu are enabled;
// it presses its button whatever the button's own state.
void TForm1::N3Click()
{
    if (N3->isEnabled() && N1->isEnabled() && N1->menuAction()->isEnabled())
        SpeedButton1Click();
}

void TForm1::N15Click()
{
    if (N15->isEnabled() && N5->isEnabled() && N5->menuAction()->isEnabled())
        SpeedButton2Click();
}

void TForm1::N36Click()
{
    if (N36->isEnabled() && N5->isEnabled() && N5->menuAction()->isEnabled())
        SpeedButton3Click();
}
