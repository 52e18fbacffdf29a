#!/usr/bin/python3
"""A real SOAP 1.1 server (spyne, from Debian's packages) for the web-service
layer's end-to-end tests. Serves two endpoints on 127.0.0.1 and a free port,
printed on the first line of standard output:

  /tracking  the delivery-tracking SOAP binding (document/literal, UTF-8):
             Autenticar (a Retorno, or a fault for a wrong password),
             GravarLog (no result)
  /atm       the endorsement service (the module sends RPC/encoded parts,
             ISO-8859-1): averbaCTe echoes what it got, or a fault
  /smp       the risk-monitoring service (WCF-style data contracts, base
             members in their own namespace): InsereSMP reads a trip back,
             BuscaSMP answers one, with nil members, or a fault
  /cargas, /nfe, /cte, /mdfe
             the transport-management service's four interfaces (WCF-style
             envelopes and pages, one call each): BuscaTiposDeOperacao
             answers a page of operation types (members the module keeps as
             sent) or a fault for a page too large; EnviarArquivoXMLNFe
             tells what bytes arrived; BuscarCTes echoes its protocol and
             literal in a page of documents; ConsultaStatusMDFePorChaveCTe
             answers a literal, or a fault for an empty key
"""
import datetime
import sys
from wsgiref.simple_server import WSGIRequestHandler, make_server

from spyne import (Application, Array, Boolean, ByteArray, ComplexModel, DateTime, Decimal, Enum,
                   Fault, Integer, Integer16, Integer32, Integer64, Service, Unicode,
                   UnsignedInteger8, rpc)
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication
from spyne.util.wsgi_wrapper import WsgiMounter

TRACKING_NS = "http://siviraweb.example/SiviraFullWebService"
ATM_NS = "urn:ATMWebSvr"


class Retorno(ComplexModel):
    __namespace__ = TRACKING_NS
    _type_info = [
        ("Id", Integer(min_occurs=1, nillable=False)),
        ("Mensagem", Unicode),
        ("Identificador", Unicode),
    ]


LOG = []

# The risk-monitoring contract: a few of its types, as the service publishes
# them (WCF data contracts: a base type's members stay in the base's
# namespace).
DC = "http://schemas.datacontract.org/2004/07/"
MODELO = DC + "ApisulLog.Integracao.Modelo"
CHAMADA = DC + "ApisulLog.Integracao.Modelo.Chamada"
RETORNO = DC + "ApisulLog.Modelo.Retorno"
RETORNO_INT = DC + "ApisulLog.Integracao.Modelo.Retorno"
TEMPURI = "http://tempuri.org/"


class RetornoMensagem(ComplexModel):
    __namespace__ = RETORNO
    _type_info = [("Codigo", Integer32), ("Mensagem", Unicode(min_occurs=1, nillable=True))]


def in_base(t):
    return t.customize(sub_ns=RETORNO)


class RetornoModelo(ComplexModel):
    __namespace__ = RETORNO
    _type_info = [
        ("MensagensErro", in_base(Array(RetornoMensagem, type_name="ArrayOfRetornoMensagem"))),
        ("TransacaoOk", in_base(Boolean)),
    ]


class RetornoMensagemModelo(RetornoModelo):
    __namespace__ = RETORNO
    _type_info = [
        ("MensagensAviso", in_base(Array(RetornoMensagem, type_name="ArrayOfRetornoMensagem"))),
        ("MensagensSucesso", in_base(Array(RetornoMensagem, type_name="ArrayOfRetornoMensagem"))),
    ]


class Coordenada(ComplexModel):
    __namespace__ = MODELO
    _type_info = [("Latitude", Decimal), ("Longitude", Decimal)]


class MotoristaModeloIntegracao(ComplexModel):
    __namespace__ = MODELO
    _type_info = [
        ("Ativo", Boolean), ("DataInclusao", DateTime(min_occurs=1, nillable=True)),
        ("IdMotorista", Integer32), ("IdPais", Integer32(min_occurs=1, nillable=True)), ("IdTipoDocumento", Integer16), ("IdTipoMotorista", Integer16),
        ("Nome", Unicode), ("NumeroDocumento", Unicode), ("Sobrenome", Unicode),
    ]


class SMPModeloIntegracao(ComplexModel):
    __namespace__ = MODELO
    _type_info = [
        ("AnoSMP", Integer16), ("CNPJEmbarcador", Unicode),
        ("CNPJTransportadora", Unicode(min_occurs=1, nillable=True)),
        ("DataInicioViagem", DateTime), ("DocumentoControle", Unicode),
        ("IdEmitenteEmbarcador", Integer32), ("IdEmitenteTransportadora", Integer32),
        ("IdRota", Integer32(min_occurs=1, nillable=True)), ("IdSMP", Integer64), ("IdTipoOperacao", Integer16),
        ("Manifesto", Unicode),
        ("Motoristas", Array(MotoristaModeloIntegracao,
                             type_name="ArrayOfMotoristaModeloIntegracao")),
        ("NomeRota", Unicode), ("NomeSolicitante", Unicode), ("NumeroSMP", Integer32),
        ("Observacao", Unicode), ("Status", Unicode),
    ]


class BuscaSMPModeloIntegracao(ComplexModel):
    __namespace__ = CHAMADA
    _type_info = [("AnoSMP", Integer16), ("IdSMP", Integer64), ("NumeroSMP", Integer32)]


class RetornoBuscaSMP(RetornoModelo):
    __namespace__ = RETORNO_INT
    _type_info = [("SMP", SMPModeloIntegracao)]


class RetornoInsereSMP(RetornoMensagemModelo):
    __namespace__ = RETORNO_INT
    _type_info = [("AnoSMP", Integer16), ("IdSMP", Integer64), ("NumeroSMP", Integer32)]


class Smp(Service):
    @rpc(Integer32, SMPModeloIntegracao, _returns=RetornoInsereSMP, _body_style="wrapped")
    def InsereSMP(ctx, token, smp):
        # What arrived, told back: the trip's numbers and its drivers' names.
        nomes = ",".join((m.Nome or "<nil>") for m in (smp.Motoristas or []))
        return RetornoInsereSMP(
            MensagensErro=[], TransacaoOk=True,
            MensagensAviso=[RetornoMensagem(Codigo=token, Mensagem="motoristas: " + nomes)],
            MensagensSucesso=[RetornoMensagem(Codigo=1, Mensagem="rota nula" if smp.IdRota is None
                                              else "rota %d" % smp.IdRota)],
            AnoSMP=smp.AnoSMP, IdSMP=smp.IdSMP, NumeroSMP=smp.NumeroSMP)

    @rpc(Integer32, BuscaSMPModeloIntegracao, _returns=RetornoBuscaSMP, _body_style="wrapped")
    def BuscaSMP(ctx, token, buscaSMPModeloIntegracao):
        busca = buscaSMPModeloIntegracao
        if token != 7:
            raise Fault(faultcode="Client.Token", faultstring="Token inválido")
        smp = SMPModeloIntegracao(
            AnoSMP=busca.AnoSMP, IdSMP=busca.IdSMP, NumeroSMP=busca.NumeroSMP,
            CNPJEmbarcador="123", CNPJTransportadora=None, IdRota=None,
            DataInicioViagem=datetime.datetime(2026, 12, 15, 8, 30, tzinfo=datetime.timezone.utc),
            Motoristas=[MotoristaModeloIntegracao(Ativo=True, Nome="João", IdPais=None,
                                                  DataInclusao=None, IdTipoDocumento=2)],
            Status="Em viagem")
        return RetornoBuscaSMP(MensagensErro=[RetornoMensagem(Codigo=0, Mensagem=None)],
                               TransacaoOk=True, SMP=smp)


class Tracking(Service):
    @rpc(Unicode, Unicode, _returns=Retorno, _body_style="wrapped")
    def Autenticar(ctx, Login, Senha):
        if Senha != "segredo":
            raise Fault(faultcode="Client.Autenticacao", faultstring="Senha inválida para " + Login)
        return Retorno(Id=42, Mensagem="Olá, " + Login, Identificador="ação")

    @rpc(Unicode, Unicode, Unicode, Unicode, _body_style="wrapped")
    def GravarLog(ctx, Login, Senha, Texto, Arquivo):
        LOG.append(Texto)


class Atm(Service):
    @rpc(Unicode, Unicode, Unicode, Unicode, _returns=Unicode, _body_style="wrapped")
    def averbaCTe(ctx, usuario, senha, codatm, xmlCTe):
        if codatm == "0":
            raise Fault(faultcode="Server", faultstring="Código ATM inválido")
        return "|".join([usuario, senha, codatm, xmlCTe])


# The transport-management contract: its envelopes and pages in the
# service's namespace, the payloads in theirs.
SGT = DC + "SGT.WebService"
E_CARGA = DC + "Dominio.ObjetosDeValor.Embarcador.Carga"
E_ENUM = DC + "Dominio.ObjetosDeValor.Embarcador.Enumeradores"
D_ENUM = DC + "Dominio.Enumeradores"
WS_CARGA = DC + "Dominio.ObjetosDeValor.WebService.Carga"
WS_CTE = DC + "Dominio.ObjetosDeValor.WebService.CTe"


def envelope(name, payload, extra=()):
    return type(name, (ComplexModel,), {
        "__namespace__": SGT,
        "_type_info": [("CodigoMensagem", Integer32), ("DataRetorno", Unicode),
                       ("Mensagem", Unicode), ("Objeto", payload), ("Status", Boolean),
                       *extra]})


def page(name, item, array_name):
    return type(name, (ComplexModel,), {
        "__namespace__": SGT,
        "_type_info": [("Itens", Array(item, type_name=array_name)),
                       ("NumeroTotalDeRegistro", Integer32)]})


class TipoOperacao(ComplexModel):
    # More than the module declares of it: it keeps all of it as sent.
    __namespace__ = E_CARGA
    _type_info = [("CodigoIntegracao", Unicode), ("Descricao", Unicode), ("Ativo", Boolean)]


class CTe(ComplexModel):
    __namespace__ = WS_CTE
    _type_info = [("Chave", Unicode), ("Numero", Integer32)]


class Protocolos(ComplexModel):
    __namespace__ = WS_CARGA
    _type_info = [("ParametroIdentificacaoCliente", Unicode), ("RastreamentoPedido", Unicode),
                  ("protocoloIntegracaoCarga", Integer32),
                  ("protocoloIntegracaoPedido", Integer32)]


TipoDocumentoRetorno = Enum("Nenhum", "PDF", "XML", "Todos", type_name="TipoDocumentoRetorno")
TipoDocumentoRetorno.__namespace__ = E_ENUM
StatusMDFe = Enum("Todos", "EmDigitacao", "Pendente", "Enviado", "Autorizado", "EmEncerramento",
                  "Encerrado", "EmCancelamento", "Cancelado", "Rejeicao", "EmitidoContingencia",
                  "AguardandoCompraValePedagio", "EventoInclusaoMotoristaEnviado",
                  type_name="StatusMDFe")
StatusMDFe.__namespace__ = D_ENUM

PaginaTiposOperacao = page("PaginacaoOfTipoOperacaoYCIsJlsP", TipoOperacao, "ArrayOfTipoOperacao")
PaginaCTes = page("PaginacaoOfCTepIzbOyUQ", CTe, "ArrayOfCTe")
RetornoTiposOperacao = envelope("RetornoOfPaginacaoOfTipoOperacaoYCIsJlsP51p1vPsU",
                                PaginaTiposOperacao, [("Versao", Unicode)])
RetornoCTes = envelope("RetornoOfPaginacaoOfCTepIzbOyUQ51p1vPsU", PaginaCTes)
RetornoString = envelope("RetornoOfstring", Unicode)
RetornoStatusMDFe = envelope("RetornoOfStatusMDFeCgwIm_SdB", StatusMDFe)


class Cargas(Service):
    @rpc(Integer32, Integer32, _returns=RetornoTiposOperacao, _body_style="wrapped")
    def BuscaTiposDeOperacao(ctx, inicio, limite):
        if limite > 100:
            raise Fault(faultcode="Client.Limite", faultstring="Limite de %d acima de 100" % limite)
        itens = [TipoOperacao(CodigoIntegracao="OP%d" % i, Descricao="Operação %d" % i,
                              Ativo=i % 2 == 0) for i in range(inicio, inicio + 2)]
        return RetornoTiposOperacao(
            CodigoMensagem=200, DataRetorno="15/12/2026", Mensagem=None, Status=True,
            Objeto=PaginaTiposOperacao(Itens=itens, NumeroTotalDeRegistro=limite),
            Versao="2.1")


class NFe(Service):
    @rpc(ByteArray, _returns=RetornoString, _body_style="wrapped")
    def EnviarArquivoXMLNFe(ctx, arquivo):
        data = b"".join(arquivo or [])
        return RetornoString(CodigoMensagem=0, Status=True,
                             Objeto="%d bytes: %s" % (len(data), data[:6].decode("latin-1")))


class Conhecimentos(Service):
    @rpc(Protocolos, TipoDocumentoRetorno, Integer32, Integer32, _returns=RetornoCTes,
         _body_style="wrapped")
    def BuscarCTes(ctx, protocolo, tipoDocumentoRetorno, inicio, limite):
        return RetornoCTes(
            Status=True, Mensagem="%s/%s" % (protocolo.protocoloIntegracaoCarga,
                                            tipoDocumentoRetorno),
            Objeto=PaginaCTes(Itens=[CTe(Chave="3526" + "0" * 40, Numero=inicio)],
                              NumeroTotalDeRegistro=limite))


class Manifestos(Service):
    @rpc(Unicode, _returns=RetornoStatusMDFe, _body_style="wrapped")
    def ConsultaStatusMDFePorChaveCTe(ctx, chaveCTe):
        if not chaveCTe:
            raise Fault(faultcode="Client.Chave", faultstring="Chave do CT-e não informada")
        return RetornoStatusMDFe(Status=True, Objeto="Encerrado", Mensagem=chaveCTe)


class Quiet(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def main():
    tracking = Application([Tracking], tns=TRACKING_NS, in_protocol=Soap11(),
                           out_protocol=Soap11())
    atm = Application([Atm], tns=ATM_NS, in_protocol=Soap11(),
                      out_protocol=Soap11(encoding="ISO-8859-1"))
    smp = Application([Smp], tns=TEMPURI, in_protocol=Soap11(), out_protocol=Soap11())
    sgt = {path: WsgiApplication(Application([svc], tns=TEMPURI, name=name,
                                              in_protocol=Soap11(), out_protocol=Soap11()))
           for path, name, svc in (("cargas", "ICargas", Cargas), ("nfe", "INFe", NFe),
                                   ("cte", "ICTe", Conhecimentos),
                                   ("mdfe", "IMDFe", Manifestos))}
    app = WsgiMounter({"tracking": WsgiApplication(tracking), "atm": WsgiApplication(atm),
                       "smp": WsgiApplication(smp), **sgt})
    server = make_server("127.0.0.1", 0, app, handler_class=Quiet)
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
