#pragma once

// The X server a test runs the application on (Xvfb), seen as its user sees it: which windows
// are on screen, closing one, pressing keys in one. There is no window manager: the
// application's windows are the root window's children.

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace kelvra {

class X11Display
{
public:
    X11Display()
        : m_connection(xcb_connect(nullptr, nullptr))
    {}
    ~X11Display() { xcb_disconnect(m_connection); }
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    bool isOpen() const { return !xcb_connection_has_error(m_connection); }

    // The top-level windows on screen whose title, as the window manager reads it, ends with
    // this one (the app's windows name their screen, then the app).
    QList<xcb_window_t> windows(const QByteArray& title)
    {
        QList<xcb_window_t> found;
        const xcb_window_t root = screen()->root;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (viewable && name(children[i]).endsWith(title))
                found.append(children[i]);
        }
        std::free(tree);
        return found;
    }

    // What a window manager sends when the user clicks the close button.
    void close(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, false, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
    }

    // Gives the window the keyboard focus and presses Ctrl and key there, as a keyboard does.
    bool pressWithControl(xcb_window_t window, xcb_keysym_t key)
    {
        const xcb_keycode_t control = keycode(0xffe3); // Control_L
        const xcb_keycode_t pressed = keycode(key);
        if (!control || !pressed)
            return false;
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        for (auto [type, code] : {std::pair{XCB_KEY_PRESS, control},
                                  {XCB_KEY_PRESS, pressed},
                                  {XCB_KEY_RELEASE, pressed},
                                  {XCB_KEY_RELEASE, control}})
            xcb_test_fake_input(m_connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
        return true;
    }

    // The title that a window manager shows for the window (_NET_WM_NAME).
    QByteArray name(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, false, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"),
                             0, 1024),
            nullptr);
        QByteArray text;
        if (reply)
            text = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                              xcb_get_property_value_length(reply));
        std::free(reply);
        return text;
    }

private:
    xcb_screen_t* screen() const
    {
        return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, false, uint16_t(qstrlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count),
            nullptr);
        xcb_keycode_t found = 0;
        if (mapping) {
            const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
            const int perCode = mapping->keysyms_per_keycode;
            for (int i = 0; i < count * perCode && !found; ++i) {
                if (keysyms[i] == keysym)
                    found = xcb_keycode_t(setup->min_keycode + i / perCode);
            }
        }
        std::free(mapping);
        return found;
    }

    xcb_connection_t* m_connection;
};

} // namespace kelvra
