/*
 * Declares the service unavailable at construction, with a text saying that the page will open in
 * the browser.
 */
#include "host/unavailable_web_view.h"

using namespace Qt::StringLiterals;

namespace korvane {

UnavailableWebView::UnavailableWebView(QObject* parent)
    : WebViewService(parent)
{
    setUnavailable(u"Встроенный просмотр страниц недоступен: страница откроется в браузере"_s);
}

UnavailableWebView::~UnavailableWebView() = default;

} // namespace korvane
