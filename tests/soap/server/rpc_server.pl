#!/usr/bin/perl
# An RPC/encoded SOAP 1.1 server (SOAP::Lite, from Debian's packages) for the
# web-service layer's end-to-end tests: the MD-e service (urn:U_JWP-IJWP) and
# the CEP service (urn:U_JWP-IJWPCep), answering in ISO-8859-1. Listens on
# 127.0.0.1 and a free port, printed on the first line of standard output.
use strict;
use warnings;
use SOAP::Transport::HTTP;

package Common;
use SOAP::Lite;

sub ret { return SOAP::Data->name('return')->value(@_) }

# Delta (any value) comes back as the result; ErrorCount counts the items of
# a list; OwnerData goes back marked.
sub AS_ApplyUpdates {
    my ($self, $provider, $delta, $max, $owner) = @_;
    my $count = ref($delta) eq 'ARRAY' ? scalar(@$delta) : 0;
    return (ret(SOAP::Data->type(string => "aplicado: $provider")),
            SOAP::Data->name('OwnerData')->type(string => "visto: " . ($owner // 'nada')),
            SOAP::Data->name('ErrorCount')->type(int => $count));
}

sub AS_GetRecords {
    my ($self, $provider, $count, $options, $command, $params, $owner) = @_;
    return (ret(SOAP::Data->type(base64Binary => "registros de $provider: a\xe7\xe3o")),
            SOAP::Data->name('Params')->value([SOAP::Data->type(int => $count),
                                               SOAP::Data->type(string => $command)]),
            SOAP::Data->name('OwnerData')->type(decimal => '12.50'),
            SOAP::Data->name('RecsOut')->type(int => $count));
}

sub AS_DataRequest {
    my ($self, $provider, $data) = @_;
    die SOAP::Fault->faultcode('Server.Dados')->faultstring("Dados inv\xe1lidos: $data")
        if defined $data && !ref($data) && $data eq 'falha';
    return ret($data);
}

sub AS_GetProviderNames {
    return ret([SOAP::Data->type(string => 'Notas'), SOAP::Data->type(string => "Eventos \xe0 parte")]);
}

sub AS_GetParams {
    my ($self, $provider, $owner) = @_;
    return (ret(SOAP::Data->type(boolean => 'true')),
            SOAP::Data->name('OwnerData')->value(undef));
}

sub AS_RowRequest {
    my ($self, $provider, $row, $type, $owner) = @_;
    return (ret(SOAP::Data->type(dateTime => '2026-12-15T08:30:00-03:00')),
            SOAP::Data->name('OwnerData')->type(int => $type));
}

sub AS_Execute {
    my ($self, $provider, $command, $params, $owner) = @_;
    return (SOAP::Data->name('Params')->type(string => "executado: $command"),
            SOAP::Data->name('OwnerData')->value(undef));
}

package IJWP;
our @ISA = ('Common');

sub XmlArmazenado {
    my ($self, $grupo, $chave) = @_;
    return Common::ret(SOAP::Data->type(unsignedByte => ($chave eq '1' ? 1 : 0)));
}

sub nfe {
    my ($n) = @_;
    my @f = (chave => "chave$n", situacao => "autorizada", serie => '1',
             dtautorizacao => '2026-12-01', dtemissao => '2026-11-30', dtcancelamento => '',
             docdestinatario => '123', nomedestinatario => "Jo\xe3o $n", cnpj => '99',
             nnf => $n, codnf => 10 + $n, xmldestinatario => '<nfe/>', eventos => 0,
             email => 'a@b');
    my @members;
    while (@f) {
        my ($k, $v) = splice(@f, 0, 2);
        push @members, SOAP::Data->name($k)->type(($k =~ /^(nnf|codnf|eventos)$/ ? 'int' : 'string') => $v);
    }
    return SOAP::Data->name('item')->attr({'xmlns:u' => 'urn:U_JWP'})->type('u:NFeStruct')
        ->value(\SOAP::Data->value(@members));
}

sub ConsultaNotasDestinadas {
    my ($self, $grupo, $cnpj, $ini, $fim, $limit, $where) = @_;
    return Common::ret([map { nfe($_) } 1 .. $limit]);
}

package IJWPCep;
our @ISA = ('Common');

sub cep {
    my ($cep, $rua) = @_;
    my @members = map { SOAP::Data->name($_->[0])->type(string => $_->[1]) }
        ([cod_munic => '4314902'], [cep => $cep], [endereco => $rua], [uf => 'RS'],
         [nome_munic => 'Porto Alegre'], [bairro => "Centro Hist\xf3rico"]);
    return SOAP::Data->name('item')->attr({'xmlns:u' => 'urn:ActionWebService'})
        ->type('u:CepStruct')->value(\SOAP::Data->value(@members));
}

sub ConsultaCep {
    my ($self, $hash, $cep, $info) = @_;
    die SOAP::Fault->faultcode('Client.Cep')->faultstring("CEP inexistente: $cep")
        if $cep eq '00000000';
    return Common::ret([cep($cep, "Rua da Pra\xe7a")]);
}

sub ConsultaEndereco {
    my ($self, $hash, $endereco, $bairro, $munic, $uf, $limit, $info) = @_;
    return Common::ret([map { cep("9001000$_", "$endereco $_") } 1 .. $limit]);
}

package main;

my $daemon = SOAP::Transport::HTTP::Daemon->new(LocalAddr => '127.0.0.1', LocalPort => 0,
                                                ReuseAddr => 1)
    or die "cannot listen: $!";
$daemon->dispatch_with({'urn:U_JWP-IJWP' => 'IJWP', 'urn:U_JWP-IJWPCep' => 'IJWPCep'});
$daemon->serializer->encoding('ISO-8859-1');
$| = 1;
my ($port) = $daemon->url =~ m{:(\d+)/};
print "$port\n";
$daemon->handle;
