/*
 * Fetches clipboard or primary selection text from another X11 client without blocking the event
 * loop. PasteLater hands the request to one shared fetcher, whose Start asks the owner to convert
 * the selection; nativeEventFilter then sees the answer and calls Take for each piece, and Finish
 * delivers the decoded text. A refusal, a failed read or a silence of PasteWait ends the request
 * without calling back.
 */
#include "vcl/Clipboard.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace vcl {

namespace {

// The most of a paste that is kept: far more than a field takes.
constexpr qsizetype MostPasted = qsizetype(1) << 20;

// Waits for the server's reply; the 0 in the request has the server create a name it does not know
// yet. A failed request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// One request at a time, on a window of its own that no one sees: the owner writes the text
// into a property of that window and says so with a SelectionNotify event; a long text comes
// in pieces (INCR), each announced by a PropertyNotify. The events come through the toolkit's
// own connection, seen here before the toolkit sees them.
class TSelectionFetch : public QObject, public QAbstractNativeEventFilter {
public:
    explicit TSelectionFetch(xcb_connection_t *connection) : QObject(qApp), connection_(connection)
    {
        clipboard_ = Atom(connection_, "CLIPBOARD");
        utf8_ = Atom(connection_, "UTF8_STRING");
        incr_ = Atom(connection_, "INCR");
        property_ = Atom(connection_, "KESTRUNE_PASTE");
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The window is never mapped. Its event mask must include property changes, or the pieces
        // of a long text would arrive unnoticed.
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_flush(connection_);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { Finish(false); });
        QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
    }
    ~TSelectionFetch() override
    {
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->removeNativeEventFilter(this);
    }

    // A request still pending is replaced, and its callback is dropped uncalled.
    void Start(bool primary, QObject *receiver, std::function<void(const QString &)> done)
    {
        receiver_ = receiver;
        done_ = std::move(done);
        bytes_.clear();
        incremental_ = false;
        waiting_ = true;
        // Whatever an earlier request left in the property must not be read as this one's answer.
        xcb_delete_property(connection_, window_, property_);
        xcb_convert_selection(connection_, window_, primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : clipboard_, utf8_,
            property_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        timer_.start(PasteWait);
    }

    // True keeps an event from the toolkit: those for this window are consumed even when no
    // request is waiting.
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks an event sent by another client, as a selection's answer is: 159
        // becomes 31, XCB_SELECTION_NOTIFY.
        switch (event->response_type & ~0x80) {
        case XCB_SELECTION_NOTIFY: {
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
            if (notify->requestor != window_)
                return false;
            if (waiting_) {
                // No property means that the selection has no owner or that the owner cannot give
                // UTF-8.
                if (notify->property == XCB_ATOM_NONE)
                    Finish(false);
                else
                    Take();
            }
            return true;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *changed = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (changed->window != window_)
                return false;
            // Take's own deletion also raises a PropertyNotify, so only new values count. Before
            // INCR is seen, the owner's first write is left to SelectionNotify.
            if (waiting_ && incremental_ && changed->atom == property_ && changed->state == XCB_PROPERTY_NEW_VALUE)
                Take();
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Reads the property and deletes it, which asks an incremental owner for the next piece.
    void Take()
    {
        // The length is counted in four-byte units, hence the division: 262144 units are 1048576
        // bytes.
        const xcb_get_property_cookie_t cookie = xcb_get_property(connection_, 1, window_, property_,
            XCB_GET_PROPERTY_TYPE_ANY, 0, MostPasted / 4);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_, cookie, nullptr), &std::free);
        if (!reply) {
            Finish(false);
            return;
        }
        // An INCR reply holds no text, only the announcement of pieces; having deleted it tells
        // the owner to begin.
        if (reply->type == incr_) {
            incremental_ = true;
            timer_.start(PasteWait);
            return;
        }
        const int length = xcb_get_property_value_length(reply.get());
        // Past the limit, pieces are still read but dropped, so the owner can finish. With 1000000
        // bytes held, a piece of 65536 adds only 48576.
        if (length > 0 && bytes_.size() < MostPasted)
            bytes_.append(static_cast<const char *>(xcb_get_property_value(reply.get())),
                std::min<qsizetype>(length, MostPasted - bytes_.size()));
        // An empty piece marks the end of an incremental transfer and falls through to Finish.
        if (incremental_ && length > 0) {
            timer_.start(PasteWait); // the next piece is given as long again
            return;
        }
        Finish(true);
    }

    // Ends the request either way; the callback runs only on success and while its receiver still
    // exists.
    void Finish(bool got)
    {
        timer_.stop();
        waiting_ = false;
        // The state is cleared before the callback runs, so the callback may start another
        // request.
        const auto done = std::move(done_);
        done_ = nullptr;
        const QString text = QString::fromUtf8(bytes_);
        bytes_.clear();
        if (got && receiver_ && done)
            done(text);
    }

    xcb_connection_t *connection_;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE, utf8_ = XCB_ATOM_NONE, incr_ = XCB_ATOM_NONE, property_ = XCB_ATOM_NONE;
    QTimer timer_;
    // Becomes null if the receiver is destroyed while the request is pending.
    QPointer<QObject> receiver_;
    std::function<void(const QString &)> done_;
    QByteArray bytes_;
    bool waiting_ = false;
    bool incremental_ = false;
};

xcb_connection_t *XConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

// False also when this application owns the selection itself, since the fetch is meant for text
// held by another client.
bool PastesWithoutWaiting(bool primary)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!XConnection() || (primary && !clipboard->supportsSelection()))
        return false;
    return !(primary ? clipboard->ownsSelection() : clipboard->ownsClipboard());
}

// Off X11 this returns without ever calling done, so PastesWithoutWaiting has to be asked first.
void PasteLater(bool primary, QObject *receiver, std::function<void(const QString &)> done)
{
    xcb_connection_t *connection = XConnection();
    if (!connection)
        return;
    // Made on first use and shared by both selections; the application object owns it.
    static TSelectionFetch *fetch = new TSelectionFetch(connection);
    fetch->Start(primary, receiver, std::move(done));
}

} // namespace vcl
