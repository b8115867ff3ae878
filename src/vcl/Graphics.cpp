/*
 * Makes icons whose pictures are produced only when they are asked for. An SVG icon holds just its
 * resource name; drawing it renders the picture at the size wanted, lets the application's style
 * adjust it for the icon mode, and keeps the result in the toolkit's global pixmap cache, which
 * its clones share through equal keys. The style wrapper passes standard icon requests to the
 * style beneath it, apart from one button whose icon is fetched from that style at first use and
 * then held by its engine.
 */
#include "vcl/Graphics.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace vcl {

namespace {

class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(const QString &resource) : resource_(resource) {}

    QIconEngine *clone() const override { return new SvgIconEngine(resource_); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        QSize size = rect.size();
        // The rectangle is in logical units, the picture in device pixels: 16x16 at ratio 2
        // renders 32x32 and draws it into the 16x16 rectangle, so it stays sharp.
        if (painter->device())
            size *= painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(size, mode, state));
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return pixmap(size, mode, state).size();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        // The key holds the size asked for, not the fitted one, so a hit needs no parsing of the
        // SVG.
        const QString key
            = QStringLiteral("vcl-svg:%1:%2x%3:%4").arg(resource_).arg(size.width()).arg(size.height()).arg(int(mode));
        QPixmap picture;
        if (QPixmapCache::find(key, &picture))
            return picture;
        QSvgRenderer renderer(resource_);
        QSize actual = renderer.defaultSize();
        // Fits the picture inside the size asked for: 24x12 in 32x32 becomes 32x16. Scaling a null
        // size would yield the full target size and get past the empty test below.
        if (!actual.isNull())
            actual.scale(size, Qt::KeepAspectRatio);
        if (!renderer.isValid() || actual.isEmpty())
            return picture;
        QImage image(actual, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        picture = QPixmap::fromImage(image);
        // A disabled or selected button shows its picture the way the style draws such states.
        QStyleOption option(0);
        option.palette = QGuiApplication::palette();
        const QPixmap styled = QApplication::style()->generatedIconPixmap(mode, picture, &option);
        if (!styled.isNull())
            picture = styled;
        QPixmapCache::insert(key, picture);
        return picture;
    }

private:
    QString resource_;
};

// Asks the style for a standard picture the first time the picture is needed.
class LateStandardIconEngine : public QIconEngine {
public:
    LateStandardIconEngine(const QStyle *style, QStyle::StandardPixmap which, const QWidget *widget)
        : style_(style), which_(which), widget_(widget)
    {
    }

    QIconEngine *clone() const override { return new LateStandardIconEngine(style_, which_, widget_); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    void virtual_hook(int id, void *data) override
    {
        if (id == QIconEngine::ScaledPixmapHook) {
            auto *argument = static_cast<QIconEngine::ScaledPixmapArgument *>(data);
            // The hook's size is in device pixels, while QIcon::pixmap multiplies by the scale
            // itself: 32x32 at scale 2 is asked for as 16x16.
            argument->pixmap = Icon().pixmap(argument->size / argument->scale, argument->scale, argument->mode,
                argument->state);
            return;
        }
        QIconEngine::virtual_hook(id, data);
    }

private:
    const QIcon &Icon()
    {
        if (!loaded_) {
            // Set before asking, so a null icon, or a style already destroyed, is not tried again.
            loaded_ = true;
            if (style_)
                icon_ = style_->standardIcon(which_, nullptr, widget_);
        }
        return icon_;
    }

    QPointer<const QStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<const QWidget> widget_;
    bool loaded_ = false;
    QIcon icon_;
};

class ApplicationStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        if (which == SP_ToolBarHorizontalExtensionButton && !option)
            return QIcon(new LateStandardIconEngine(baseStyle(), which, widget));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

} // namespace

QIcon SvgIcon(const QString &resource)
{
    return QIcon(new SvgIconEngine(resource));
}

QStyle *NewApplicationStyle()
{
    // With no style of its own to wrap, the proxy takes the one the user or the desktop asks for.
    return new ApplicationStyle;
}

} // namespace vcl
