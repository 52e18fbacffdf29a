#!/usr/bin/python3
"""A real SOAP 1.1 server (spyne, from Debian's packages) for the web-service
layer's end-to-end tests. Serves two endpoints on 127.0.0.1 and a free port,
printed on the first line of standard output:

  /tracking  the delivery-tracking SOAP binding (document/literal, UTF-8):
             Autenticar (a Retorno, or a fault for a wrong password),
             GravarLog (no result)
  /atm       the endorsement service (the module sends RPC/encoded parts,
             ISO-8859-1): averbaCTe echoes what it got, or a fault
"""
import sys
from wsgiref.simple_server import WSGIRequestHandler, make_server

from spyne import Application, ComplexModel, Fault, Integer, Service, Unicode, rpc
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


class Quiet(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def main():
    tracking = Application([Tracking], tns=TRACKING_NS, in_protocol=Soap11(),
                           out_protocol=Soap11())
    atm = Application([Atm], tns=ATM_NS, in_protocol=Soap11(),
                      out_protocol=Soap11(encoding="ISO-8859-1"))
    app = WsgiMounter({"tracking": WsgiApplication(tracking), "atm": WsgiApplication(atm)})
    server = make_server("127.0.0.1", 0, app, handler_class=Quiet)
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
