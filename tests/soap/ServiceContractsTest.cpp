// The module's own contracts on the wire: every request of the delivery-
// tracking and small services, filled completely, validates against schemas
// written from the contract tables; every answer read back is equal to what
// was sent.
#include "ContractFiller.h"
#include "platform/soap/Reader.h"
#include "platform/soap/Serializer.h"
#include "services/ServiceUnits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelta::soap;
using namespace zelta::soap::test;

namespace {

// Loads the service units before every test and unloads them after it, so each test's InvRegistry
// lookups run while the units are loaded.
class Contracts : public ::testing::Test {
protected:
    void SetUp() override { zelta::services::servicesLoad(); }
    void TearDown() override { zelta::services::servicesUnload(); }
};

// xmllint over many files at once; returns its complaints, empty when all pass.
QString validate(const QStringList& files) {
    // A single xmllint run checks every file against Envelope.xsd. --nonet keeps it from fetching
    // anything over the network, and --noout leaves only the verdicts on standard error.
    QProcess lint;
    lint.start("xmllint",
               QStringList{"--noout", "--nonet", "--schema", ZELTA_SOAP_SCHEMAS "/Envelope.xsd"} +
                   files);
    // If xmllint cannot start or runs longer than sixty seconds, this returns a non-empty message.
    // The caller's isEmpty check then fails instead of passing unnoticed.
    if (!lint.waitForFinished(60000)) return "xmllint did not run (libxml2-utils installed?)";
    const QString err = QString::fromLocal8Bit(lint.readAllStandardError());
    // On a zero exit the standard error text is dropped, so callers get text back only when
    // xmllint exits non-zero.
    if (lint.exitCode() != 0) return err;
    return {};
}

TEST_F(Contracts, EveryRequestValidatesAgainstTheServiceSchema) {
    QTemporaryDir dir;
    QStringList files;
    int requests = 0;
    // Every request filled completely, and again with nil wherever the
    // contract allows it.
    for (bool nil : {false, true}) {
        for (const char* name :
             {"ISMP", "WSTransacional", "IJWP", "IJWPCep", "SiviraFullWebServiceSoap",
              "LeitorCarnesWS", "InvoiceCareServicesSoap", "VisiLog_Rotas_PRO_WSSoap",
              "ATMWebSvrPortType"}) {
            const auto iface = InvRegistry::instance().find(QString::fromLatin1(name));
            // ASSERT_TRUE stops the whole test when an interface is not registered, because the
            // loop below reads iface->info.
            ASSERT_TRUE(iface) << name;
            for (int i = 0; i < iface->info->operationCount; ++i) {
                const OperationInfo& op = iface->info->operations[i];
                // FilledArgs holds one value per parameter, and its addrs array is the argument
                // pointer list that serializeRequest reads.
                FilledArgs args(op, nil);
                const QByteArray xml = serializeRequest(*iface, op, args.addrs.data());
                // The nil flag ends the file name, so the two passes never overwrite each other's
                // files. Because the pass without nil runs first, its files fill the front of the
                // list.
                const QString path =
                    dir.filePath(QStringLiteral("%1-%2-%3.xml").arg(name, op.name).arg(nil));
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(xml);
                files << path;
                ++requests;
            }
        }
    }
    // Each term is the operation count of one interface, in the order of the list, doubled for the
    // two passes: 71 operations give 142 requests.
    EXPECT_EQ(requests, 2 * (12 + 1 + 9 + 9 + 27 + 1 + 2 + 3 + 7));
    const QString complaints = validate(files);
    EXPECT_TRUE(complaints.isEmpty()) << complaints.toStdString();

    // The schemas do catch a request of the wrong shape.
    QFile bad(dir.filePath("bad.xml"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // 12 + 1 + 9 + 9 = 31 skips the operations of the first four interfaces in the pass without
    // nil. Index 31 is therefore the first operation of SiviraFullWebServiceSoap.
    QFile first(files[12 + 1 + 9 + 9]); // the first delivery-tracking request
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    QByteArray wrong = first.readAll();
    // Both the opening and the closing tag end in ":Senha>", so the document stays well formed and
    // only the schema can reject it.
    wrong.replace(":Senha>", ":Segredo>");
    bad.write(wrong);
    bad.close();
    // A non-empty answer shows that xmllint really applies the schemas, which gives meaning to the
    // empty result above.
    EXPECT_FALSE(validate({bad.fileName()}).isEmpty());
}

// Each answer is built by hand around a filled result, read back and compared. Unlike the request
// test, the list includes the HttpGet and HttpPost interfaces.
TEST_F(Contracts, EveryAnswerReadBackIsEqual) {
    int answers = 0;
    for (const char* name :
         {"ISMP", "WSTransacional", "IJWP", "IJWPCep", "SiviraFullWebServiceSoap",
          "SiviraFullWebServiceHttpGet", "SiviraFullWebServiceHttpPost", "LeitorCarnesWS",
          "InvoiceCareServicesSoap", "VisiLog_Rotas_PRO_WSSoap", "ATMWebSvrPortType"}) {
        const auto iface = InvRegistry::instance().find(QString::fromLatin1(name));
        for (int i = 0; i < iface->info->operationCount; ++i) {
            const OperationInfo& op = iface->info->operations[i];
            SCOPED_TRACE(std::string(name) + "." + op.name);
            Slot sent, read;
            sent.type = read.type = op.result;
            QByteArray content;
            // An operation with no result leaves content empty, and its bare response wrapper is
            // still read.
            if (op.hasResult) {
                fillValue(sent.type, sent.addr(), 0);
                // The result element as the records name it.
                const auto rec = iface->operations.value(QLatin1String(op.name));
                const auto ret = rec.params.value("return");
                // Document-style interfaces qualify the result with the interface namespace unless
                // the return record carries Unqualified; otherwise the name goes unqualified.
                // Without a recorded name, the element is the operation name plus Result, so
                // Consultar gives ConsultarResult. Nillable is always added to the record's flags.
                content = serializeValue(
                    op.result, sent.addr(),
                    iface->isDocument() && !(ret.flags & Unqualified) ? iface->ns : QString(),
                    rec.returnName.isEmpty() ? QLatin1String(op.name) + "Result" : rec.returnName,
                    Nillable | ret.flags, ret.itemName);
            }
            const QByteArray xml =
                "<soap:Envelope "
                "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                "<r:" +
                QByteArray(op.name) + "Response xmlns:r=\"" + iface->ns.toUtf8() + "\">" + content +
                "</r:" + op.name + "Response></soap:Body></soap:Envelope>";
            // One null pointer per parameter gives readResponse an array of the right length
            // without supplying any parameter value.
            std::vector<void*> args(size_t(op.paramCount), nullptr);
            try {
                readResponse(xml, *iface, op, op.hasResult ? read.addr() : nullptr, args.data());
            } catch (const zelta::Exception& e) {
                ADD_FAILURE() << e.message().toStdString() << "\n" << xml.toStdString();
                // continue skips both the comparison and the count, so a failed read also makes
                // the final count fall short.
                continue;
            }
            if (op.hasResult) {
                EXPECT_TRUE(equalValues(op.result, sent.addr(), read.addr())) << xml.data();
                // Equal fields are not enough for an object result: the read object must also
                // carry the declared result class.
                if (op.result.kind == Kind::Object) {
                    EXPECT_EQ(read.object->classInfo(), op.result.cls());
                }
            }
            ++answers;
        }
    }
    // These are the same per-interface counts as the request test, plus 11 each for the HttpGet
    // and HttpPost interfaces, giving 93 answers.
    EXPECT_EQ(answers, 12 + 1 + 9 + 9 + 27 + 11 + 11 + 1 + 2 + 3 + 7);
}

} // namespace
