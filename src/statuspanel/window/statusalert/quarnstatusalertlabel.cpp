#include "statuspanel/window/statusalert/quarnstatusalertlabel.h"

CQQuarnStatusAlertLabel::CQQuarnStatusAlertLabel(QWidget* pParent) : QLabel(pParent) {
    setOpenExternalLinks(true);
}

void CQQuarnStatusAlertLabel::SetLink(const QString& sText, const QString& sUrl) {
    setTextFormat(Qt::RichText);
    setText(FormatStatusAlertLink(sText, sUrl, m_linkColor));
}

QString FormatStatusAlertLink(const QString& sText, const QString& sUrl, const QColor& color) {
    // Quotes too, since the URL stands in an attribute.
    const auto escape = [](const QString& sPlain) {
        return sPlain.toHtmlEscaped().replace('\'', QLatin1String("&#39;"));
    };
    // One pass, so that a "%" in the text stays as it is.
    return QString("<a style ='color: rgb(%1,%2,%3);' href='%4'>%5</a>")
        .arg(QString::number(color.red()), QString::number(color.green()),
             QString::number(color.blue()), escape(sUrl), escape(sText));
}
