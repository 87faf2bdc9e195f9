/*
 * Gives assistive technology its own view of buttons and text fields and sends out changes of a
 * field's text. install() registers factory(), which makes a ControlInterface for each suitable
 * control and adds a TextChangeTeller to a text field, and handleUpdate(), through which
 * accessibility events then pass. The teller works out what changed and raises an event with the
 * real text; handleUpdate() swaps that text for the mask when the field is masked, and forward()
 * passes the event on. Reads of the text go through shownText() instead, which applies the same
 * mask.
 */
#include "accessible_controls.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

namespace kelvra::AccessibleControls {

namespace {

// TextInput.echoMode: Password and PasswordEchoOnEdit hide what was typed.
bool isMasked(const QObject* item)
{
    // The controls are known here by class name and property name only, so their private Qt
    // headers are not needed. An object without an echoMode gives 0 and is not masked.
    const int echoMode = item->property("echoMode").toInt();
    return item->inherits("QQuickTextInput") && (echoMode == 2 || echoMode == 3);
}

// The Accessible attached object of an item: Qt Quick parents it to the item.
QObject* attachedOf(const QObject* item)
{
    // Only direct children are searched, so the attached object of a nested item is not mistaken
    // for this one's.
    for (QObject* child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

// A field without a passwordCharacter gets U+25CF, a black circle.
QChar maskCharacter(const QObject* field)
{
    const QString character = field->property("passwordCharacter").toString();
    return character.isEmpty() ? QChar(0x25CF) : character[0];
}

// The mask has as many UTF-16 units as the text, so cursor, selection and change positions mean
// the same in both.
QString masked(const QObject* field, const QString& text)
{
    return QString(text.size(), maskCharacter(field));
}

// Qt Quick 6.4 tells AT-SPI nothing of what is typed into a TextInput, so a screen reader
// echoes no key and misses a new value. This child of a field tells every change of its text
// as the part removed and the part inserted; handleUpdate() masks them for a masked field.
class TextChangeTeller : public QObject
{
    Q_OBJECT

public:
    // The starting text is remembered so that the first change is compared with what the field
    // held already. The connection is made through the meta-object because the field is known only
    // as a QObject.
    explicit TextChangeTeller(QObject* field)
        : QObject(field)
        , m_text(field->property("text").toString())
    {
        const QMetaObject* meta = field->metaObject();
        const QMetaMethod changed = meta->method(meta->indexOfSignal("textChanged()"));
        const QMetaMethod tell = staticMetaObject.method(staticMetaObject.indexOfSlot("tell()"));
        connect(field, changed, this, tell);
    }

public Q_SLOTS:
    void tell()
    {
        QObject* field = parent();
        const QString text = field->property("text").toString();
        // The remembered text is renewed even while no assistive technology is active; otherwise
        // the first event after one starts would also tell all the changes made before.
        const QString before = std::exchange(m_text, text);
        if (!QAccessible::isActive() || text == before)
            return;
        // What the two share at the front and at the back stays; the middle changed.
        qsizetype front = 0;
        const qsizetype shorter = std::min(text.size(), before.size());
        while (front < shorter && text[front] == before[front])
            ++front;
        qsizetype back = 0;
        // Capping the back at what the front left over keeps a character from being counted twice.
        // From "aa" to "aaa" the front is 2 and the back 0, which gives "a" inserted at 2.
        while (back < shorter - front &&
               text[text.size() - 1 - back] == before[before.size() - 1 - back])
            ++back;
        // From "abcd" to "axyd" the front and the back are 1 each, so "bc" is removed and "xy"
        // inserted at position 1.
        const QString removed = before.mid(front, before.size() - front - back);
        const QString inserted = text.mid(front, text.size() - front - back);
        const int position = int(front);
        // The texts differ, so at least one part is not empty: a pure insertion, a pure removal,
        // or else a replacement told as one event.
        if (removed.isEmpty()) {
            QAccessibleTextInsertEvent event(field, position, inserted);
            QAccessible::updateAccessibility(&event);
        } else if (inserted.isEmpty()) {
            QAccessibleTextRemoveEvent event(field, position, removed);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(field, position, removed, inserted);
            QAccessible::updateAccessibility(&event);
        }
    }

private:
    QString m_text;
};

// The accessible interface of one button or text field. It stores no copy of the control's state
// but reads it from the item at each call, so nothing has to be kept in step. The item can be
// destroyed first, which is why the methods test m_item before using it.
class ControlInterface : public QAccessibleObject,
                         public QAccessibleActionInterface,
                         public QAccessibleTextInterface
{
public:
    explicit ControlInterface(QQuickItem* item)
        : QAccessibleObject(item)
        , m_item(item)
        , m_isText(item->inherits("QQuickTextInput"))
    {}

    QQuickItem* item() const { return m_item; }

    bool isValid() const override { return !m_item.isNull() && QAccessibleObject::isValid(); }
    QWindow* window() const override { return m_item ? m_item->window() : nullptr; }

    // The nearest ancestor that is in the accessibility tree, or the window.
    QAccessibleInterface* parent() const override
    {
        if (!m_item)
            return nullptr;
        QQuickWindow* window = m_item->window();
        // Ancestors without an interface are skipped, so layout items do not show up in the tree.
        // The window's content item stands for the window itself and has to be tested before it is
        // queried as an ordinary item.
        for (QQuickItem* ancestor = m_item->parentItem(); ancestor;
             ancestor = ancestor->parentItem()) {
            if (window && ancestor == window->contentItem())
                return QAccessible::queryAccessibleInterface(window);
            if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(ancestor))
                return accessible;
        }
        return nullptr;
    }
    // Buttons and fields are leaves, as in Qt Quick.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QRect rect() const override
    {
        // A hidden item, or one without a window, has no place on the screen and gives an empty
        // rectangle.
        if (!m_item || !m_item->window() || !m_item->isVisible())
            return {};
        const QRectF scene =
            m_item->mapRectToScene(QRectF(0, 0, m_item->width(), m_item->height()));
        // The item's rectangle is first mapped to the scene and then to the screen, as screen
        // coordinates are what callers of rect() expect.
        return QRect(m_item->window()->mapToGlobal(scene.topLeft().toPoint()),
                     scene.size().toSize());
    }

    QAccessible::Role role() const override
    {
        bool ok = false;
        // A role set on the attached object wins; a missing property makes ok false and leads to
        // the fallbacks below.
        const int role = attached("role").toInt(&ok);
        if (ok && role != QAccessible::NoRole)
            return static_cast<QAccessible::Role>(role);
        // Qt Quick 6.4 leaves the role of its check boxes and switches unset.
        if (m_item && (m_item->inherits("QQuickCheckBox") || m_item->inherits("QQuickSwitch")))
            return QAccessible::CheckBox;
        return QAccessible::Client;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!m_item)
            return state;
        // Check boxes and switches may lack these flags on the attached object, so the role makes
        // them checkable and the control's own checked property counts too.
        const bool toggles = role() == QAccessible::CheckBox;
        state.checkable = attached("checkable").toBool() || toggles;
        state.checked =
            attached("checked").toBool() || (toggles && m_item->property("checked").toBool());
        state.selected = attached("selected").toBool();
        state.pressed = attached("pressed").toBool();
        state.defaultButton = attached("defaultButton").toBool();
        state.selectable = attached("selectable").toBool() || role() == QAccessible::ListItem;
        state.focusable = m_isText || m_item->activeFocusOnTab();
        state.focused = m_item->hasActiveFocus();
        // isEnabled() also takes in the ancestors, so a control in a disabled group is reported as
        // disabled.
        state.disabled = !m_item->isEnabled();
        const QQuickWindow* window = m_item->window();
        state.invisible = !window || !window->isVisible() || !m_item->isVisible() ||
                          qFuzzyIsNull(m_item->opacity());
        // Both rectangles are in screen coordinates. With a window at (100, 100) of 400 by 300, a
        // row scrolled down to y 450 does not meet it and is offscreen.
        if (window && !state.invisible)
            state.offscreen =
                !QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).intersects(rect());
        if (m_isText) {
            state.passwordEdit = isMasked(m_item);
            state.readOnly = m_item->property("readOnly").toBool();
            state.editable = !state.readOnly;
            state.selectableText = true;
        }
        return state;
    }

    QString text(QAccessible::Text type) const override
    {
        if (!m_item)
            return {};
        // For a field that is not masked, the Name case returns the attached name even when it is
        // empty, so typed text never serves as its name. The text is handed out as Value, by way
        // of shownText().
        switch (type) {
        case QAccessible::Name:
            // Qt hands out no name for a masked field; it names itself.
            if (isMasked(m_item))
                return m_item->property("accessibleName").toString();
            // A button without a name of its own is named by its text.
            if (const QString name = attached("name").toString(); !name.isEmpty() || m_isText)
                return name;
            return m_item->property("text").toString();
        case QAccessible::Description:
            return attached("description").toString();
        case QAccessible::Value:
            return m_isText ? shownText() : QString();
        default:
            return {};
        }
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The casts matter: each base sits at its own address within the object, and the caller
        // turns the void pointer straight back into the interface type it asked for.
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        // Buttons get no text interface, though the class implements it for both kinds.
        if (type == QAccessible::TextInterface && m_isText)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    // Actions: Press on buttons and rows, SetFocus on what takes the focus.
    QStringList actionNames() const override
    {
        QStringList names;
        if (!m_isText)
            names << pressAction();
        if (state().focusable)
            names << setFocusAction();
        return names;
    }

    void doAction(const QString& name) override
    {
        // actionNames() lists the actions of a disabled control too; they are turned away here.
        if (!m_item || !m_item->isEnabled())
            return;
        if (name == setFocusAction()) {
            // Unlike setting the focus property, this also gives the focus to the enclosing focus
            // scopes.
            m_item->forceActiveFocus(Qt::OtherFocusReason);
        } else if (name == pressAction() && !m_isText) {
            // As a click would: checkable buttons toggle first.
            if (m_item->property("checkable").toBool())
                QMetaObject::invokeMethod(m_item, "toggle");
            // Invoking the signal by name emits it, so the handlers of clicked run and, after the
            // toggle above, see the new checked state.
            QMetaObject::invokeMethod(m_item, "clicked");
        }
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The text, as shown: a masked field's mask only.
    QString shownText() const
    {
        // Needs a live item; the callers test m_item first.
        return isMasked(m_item) ? maskOf(m_item) : m_item->property("text").toString();
    }

    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        // There is at most one selection, with index 0. Any other index gives the empty range 0 to
        // 0.
        if (index == 0 && m_item) {
            *start = m_item->property("selectionStart").toInt();
            *end = m_item->property("selectionEnd").toInt();
        }
    }
    int selectionCount() const override
    {
        // The comparison becomes the count: 1 when start and end differ, otherwise 0.
        return m_item && m_item->property("selectionStart") != m_item->property("selectionEnd");
    }
    // With a single selection to hold, adding one replaces the one before.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override
    {
        if (m_item)
            QMetaObject::invokeMethod(m_item, "deselect");
    }
    void setSelection(int, int start, int end) override
    {
        if (m_item)
            QMetaObject::invokeMethod(m_item, "select", Q_ARG(int, start), Q_ARG(int, end));
    }
    int cursorPosition() const override
    {
        return m_item ? m_item->property("cursorPosition").toInt() : 0;
    }
    void setCursorPosition(int position) override
    {
        if (m_item)
            m_item->setProperty("cursorPosition", position);
    }
    QString text(int start, int end) const override
    {
        // The end is exclusive: 1 to 3 of "hello" is mid(1, 2), "el". A masked field gives as many
        // mask characters.
        return m_item ? shownText().mid(start, end - start) : QString();
    }
    int characterCount() const override { return m_item ? int(shownText().size()) : 0; }
    // Positions of single characters are not offered: the rectangle is empty and offsetAtPoint()
    // answers -1.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // One run without attributes over the whole text: screen readers build a line from the
    // runs, and an empty one would cut it short.
    QString attributes(int offset, int* start, int* end) const override
    {
        const int count = characterCount();
        // An offset equal to the count is accepted, so a cursor behind the last character still
        // gets the run.
        if (offset < 0 || offset > count) {
            *start = *end = -1;
            return {};
        }
        *start = 0;
        *end = count;
        return {};
    }

private:
    QVariant attached(const char* property) const
    {
        // Without an attached object the QVariant is invalid, which reads as false, an empty
        // string or a failed number.
        const QObject* object = m_item ? attachedOf(m_item) : nullptr;
        return object ? object->property(property) : QVariant();
    }

    QPointer<QQuickItem> m_item;
    bool m_isText;
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    // A null result declines the object, and Qt goes on to the other factories.
    if (!object ||
        !(object->inherits("QQuickAbstractButton") || object->inherits("QQuickTextInput")))
        return nullptr;
    // Only what Qt Quick has put in the tree: controls with their attached object.
    const QObject* attached = attachedOf(object);
    if (!attached || attached->property("ignored").toBool())
        return nullptr;
    // Qt may ask again for a field whose interface is gone; a second teller would tell each change
    // twice. The field owns its teller as a child.
    if (object->inherits("QQuickTextInput") && !object->findChild<TextChangeTeller*>())
        new TextChangeTeller(object);
    // Both accepted classes derive from QQuickItem, which makes the static cast valid. Qt takes
    // ownership of the interface.
    return new ControlInterface(static_cast<QQuickItem*>(object));
}

// The handler that was installed before ours, set by install(); null when there was none.
QAccessible::UpdateHandler forwarded = nullptr;

void handleUpdate(QAccessibleEvent* event);

// Hands an event on to whatever would have had it without us: the handler before ours, or the
// platform's bridge.
void forward(QAccessibleEvent* event)
{
    if (forwarded) {
        forwarded(event);
        return;
    }
    // With our handler still in place, updateAccessibility() would call handleUpdate() again
    // without end. It is put back straight afterwards.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&handleUpdate);
}

void handleUpdate(QAccessibleEvent* event)
{
    QObject* object = event->object();
    const QAccessible::Event type = event->type();
    // Only these three events carry text. The rest, and those of unmasked fields, go on unchanged.
    if (!object || !isMasked(object) ||
        (type != QAccessible::TextInserted && type != QAccessible::TextRemoved &&
         type != QAccessible::TextUpdated)) {
        forward(event);
        return;
    }
    // The same change, told with the mask.
    if (type == QAccessible::TextInserted) {
        // The event type tells which class the event has, so the cast needs no check. With the
        // default mask, "abc" pasted at 2 goes on as three circles at 2.
        const auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent safe(object, insert->changePosition(),
                                        masked(object, insert->textInserted()));
        forward(&safe);
    } else if (type == QAccessible::TextRemoved) {
        const auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent safe(object, remove->changePosition(),
                                        masked(object, remove->textRemoved()));
        forward(&safe);
    } else {
        const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        // The removed and the inserted text are masked separately, so each keeps its own length.
        QAccessibleTextUpdateEvent safe(object, update->changePosition(),
                                        masked(object, update->textRemoved()),
                                        masked(object, update->textInserted()));
        forward(&safe);
    }
}

} // namespace

QString maskOf(const QObject* field)
{
    // Whether the field is masked is not tested here; the text of any field comes back as mask
    // characters.
    return masked(field, field->property("text").toString());
}

void install()
{
    // The static initialiser runs once even if threads race. A second run would store
    // handleUpdate() itself in forwarded, and forward() would then call it forever.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        forwarded = QAccessible::installUpdateHandler(&handleUpdate);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace kelvra::AccessibleControls

#include "accessible_controls.moc"
