#pragma once

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace zelta::soap::detail {

// Copies the reader's current token with the prefixes and declarations the
// document wrote (the writer would otherwise invent prefixes of its own and
// move declarations to an enclosing element), so an embedded document reads
// back as the same text. The first element of a copy also declares its own
// prefix when an enclosing element had declared it.
inline void copyToken(QXmlStreamReader& r, QXmlStreamWriter& w, bool root = false) {
    if (r.tokenType() != QXmlStreamReader::StartElement) {
        w.writeCurrentToken(r);
        return;
    }
    w.writeStartElement(r.qualifiedName().toString());
    bool ownDeclared = false;
    for (const auto& d : r.namespaceDeclarations()) {
        if (d.prefix() == r.prefix()) ownDeclared = true;
        w.writeAttribute(d.prefix().isEmpty() ? QStringLiteral("xmlns")
                                              : QStringLiteral("xmlns:") + d.prefix().toString(),
                         d.namespaceUri().toString());
    }
    if (root && !ownDeclared && !r.namespaceUri().isEmpty())
        w.writeAttribute(r.prefix().isEmpty() ? QStringLiteral("xmlns")
                                              : QStringLiteral("xmlns:") + r.prefix().toString(),
                         r.namespaceUri().toString());
    for (const auto& a : r.attributes())
        w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
}

} // namespace zelta::soap::detail
