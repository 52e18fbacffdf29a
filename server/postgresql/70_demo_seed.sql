-- Demo data of a fresh installation: two companies, a catalogue of shipping
-- fields and a handful of layouts covering every file format. The setup runs
-- zelta.zelta_seed_demo() when asked for demo data; it writes the layouts
-- only while there are none, so it may run any number of times.

-- The first company's logo: a 240 x 80 Windows bitmap (BITMAPFILEHEADER +
-- BITMAPINFOHEADER, 24 bits, rows bottom-up; 720 bytes a row need no padding).
CREATE OR REPLACE FUNCTION zelta.zelta_demo_logo() RETURNS bytea
LANGUAGE sql IMMUTABLE AS $$
    WITH header AS (
        SELECT '\x424d'::bytea                      -- "BM"
               || '\x36e10000'::bytea               -- file size 57654
               || '\x00000000'::bytea               -- reserved
               || '\x36000000'::bytea               -- pixels at 54
               || '\x28000000'::bytea               -- header size 40
               || '\xf0000000'::bytea               -- width 240
               || '\x50000000'::bytea               -- height 80
               || '\x0100'::bytea || '\x1800'::bytea -- 1 plane, 24 bits
               || '\x00000000'::bytea               -- no compression
               || '\x00e10000'::bytea               -- pixel bytes 57600
               || '\x130b0000'::bytea || '\x130b0000'::bytea -- 72 dpi
               || '\x00000000'::bytea || '\x00000000'::bytea AS bytes
    ),
    pixels AS (
        SELECT y, x,
            CASE
                -- Name plate: white bars suggesting the company's name and slogan.
                WHEN y >= 18 AND y < 28 AND x >= 80 AND x < 225 THEN ARRAY[255, 255, 255]
                WHEN y >= 36 AND y < 41 AND x >= 80 AND x < 180 THEN ARRAY[250, 200, 30]
                -- Emblem: a gold disc with a white chevron (a bird's wings in flight).
                WHEN y < 62 AND x < 80 AND d2 < 441
                     AND y >= (41.0::float8 - abs(x - 38) * 0.6::float8) - 4
                     AND y <= 41.0::float8 - abs(x - 38) * 0.6::float8 THEN ARRAY[255, 255, 255]
                WHEN y < 62 AND x < 80 AND d2 <= 676 AND d2 > 529 THEN ARRAY[255, 255, 255]
                WHEN y < 62 AND x < 80 AND d2 <= 676 THEN ARRAY[235, 180, 20]
                -- Navy fading to blue, with green and gold bands along the bottom.
                WHEN y >= 72 THEN ARRAY[0, 90, 50]
                WHEN y >= 68 THEN ARRAY[250, 200, 30]
                WHEN y >= 62 THEN ARRAY[0, 140, 70]
                ELSE ARRAY[10 + x / 12, 30 + x / 6, 90 + x / 3]
            END AS rgb
        FROM generate_series(0, 79) AS y, generate_series(0, 239) AS x,
             LATERAL (SELECT (x - 38) * (x - 38) + (y - 31) * (y - 31) AS d2) AS d
    )
    SELECT (SELECT bytes FROM header)
           || decode(string_agg(lpad(to_hex(rgb[3]), 2, '0') || lpad(to_hex(rgb[2]), 2, '0')
                                || lpad(to_hex(rgb[1]), 2, '0'), '' ORDER BY y DESC, x), 'hex')
    FROM pixels
$$;

CREATE OR REPLACE FUNCTION zelta.zelta_seed_demo() RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
    layout record;
    new_id bigint;
    written integer := 0;
BEGIN
    INSERT INTO zelta_fis.empresa (codigo_empresa, razao_social, logotipo)
    VALUES (1, 'Transportes Águia Dourada Ltda', zelta.zelta_demo_logo()),
           (2, 'Comércio São João S.A.', NULL)
    ON CONFLICT (codigo_empresa) DO NOTHING;

    INSERT INTO zelta_ven.exp_expedicao_campos (campo, descricao, formato_padrao, permite_edicao)
    VALUES
        ('CNPJ_EMITENTE', 'CNPJ do Emitente', '00000000000000', 'N'),
        ('RAZAO_SOCIAL_EMITENTE', 'Razão Social do Emitente',
         'XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX', 'S'),
        ('INSCRICAO_ESTADUAL_EMITENTE', 'Inscrição Estadual do Emitente', 'XXXXXXXXXXXXXX', 'N'),
        ('CNPJ_DESTINATARIO', 'CNPJ/CPF do Destinatário', '00000000000000', 'N'),
        ('RAZAO_SOCIAL_DESTINATARIO', 'Razão Social do Destinatário',
         'XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX', 'S'),
        ('ENDERECO_DESTINATARIO', 'Endereço do Destinatário',
         'XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX', 'S'),
        ('NUMERO_ENDERECO', 'Número do Endereço', 'XXXXXX', 'S'),
        ('BAIRRO_DESTINATARIO', 'Bairro do Destinatário', 'XXXXXXXXXXXXXXXXXXXXXXXXX', 'S'),
        ('CIDADE_DESTINATARIO', 'Cidade do Destinatário', 'XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX', 'S'),
        ('UF_DESTINATARIO', 'UF do Destinatário', 'XX', 'N'),
        ('CEP_DESTINATARIO', 'CEP do Destinatário', '00000000', 'N'),
        ('TELEFONE_DESTINATARIO', 'Telefone do Destinatário', 'XXXXXXXXXXXXXXX', 'S'),
        ('NUMERO_NOTA', 'Número da Nota Fiscal', '000000000', 'S'),
        ('SERIE_NOTA', 'Série da Nota Fiscal', 'XXX', 'N'),
        ('CHAVE_ACESSO_NFE', 'Chave de Acesso da NF-e',
         'XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX', 'N'),
        ('DATA_EMISSAO', 'Data de Emissão', 'DD/MM/YYYY', 'S'),
        ('HORA_EMISSAO', 'Hora de Emissão', 'HH24:MI:SS', 'S'),
        ('DATA_SAIDA', 'Data de Saída', 'DD/MM/YYYY', 'S'),
        ('HORA_SAIDA', 'Hora de Saída', 'HH24:MI:SS', 'S'),
        ('DATA_PREVISTA_ENTREGA', 'Data Prevista de Entrega', 'DDMMYYYY', 'S'),
        ('CFOP', 'CFOP', '0000', 'N'),
        ('NATUREZA_OPERACAO', 'Natureza da Operação', 'XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX', 'S'),
        ('NUMERO_PEDIDO', 'Número do Pedido', '0000000000', 'S'),
        ('CODIGO_PRODUTO', 'Código do Produto', 'XXXXXXXXXXXXXXX', 'S'),
        ('DESCRICAO_PRODUTO', 'Descrição do Produto',
         'XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX', 'S'),
        ('NCM', 'Classificação Fiscal (NCM)', '00000000', 'N'),
        ('UNIDADE_MEDIDA', 'Unidade de Medida', 'XXX', 'N'),
        ('QUANTIDADE', 'Quantidade', 'FM000000000.000', 'S'),
        ('QUANTIDADE_VOLUMES', 'Quantidade de Volumes', 'FM00000', 'S'),
        ('ESPECIE_VOLUMES', 'Espécie dos Volumes', 'XXXXXXXXXX', 'S'),
        ('PESO_BRUTO', 'Peso Bruto (kg)', 'FM000000000.000', 'S'),
        ('PESO_LIQUIDO', 'Peso Líquido (kg)', 'FM000000000.000', 'S'),
        ('CUBAGEM', 'Cubagem (m³)', 'FM9999990.0000', 'S'),
        ('VALOR_UNITARIO', 'Valor Unitário', 'FM000000000.0000', 'S'),
        ('VALOR_MERCADORIA', 'Valor da Mercadoria', 'FM000000000.00', 'S'),
        ('VALOR_FRETE', 'Valor do Frete', 'FM000000000.00', 'S'),
        ('VALOR_ICMS', 'Valor do ICMS', 'FM000000000.00', 'N'),
        ('VALOR_TOTAL', 'Valor Total da Nota', 'FM000000000.00', 'S'),
        ('CNPJ_TRANSPORTADORA', 'CNPJ da Transportadora', '00000000000000', 'N'),
        ('PLACA_VEICULO', 'Placa do Veículo', 'XXXXXXX', 'N'),
        ('OBSERVACAO', 'Observação', 'XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX', 'S'),
        ('BRANCOS', 'Brancos (preenchimento)', 'XXXXXXXXXX', 'S'),
        ('ZEROS', 'Zeros (preenchimento)', '0000000000', 'S')
    ON CONFLICT (campo) DO NOTHING;

    -- Two sessions seeding at once: the second waits here and then finds the
    -- first one's layouts.
    LOCK TABLE zelta_ven.layout_arquivo_exp_rec IN SHARE ROW EXCLUSIVE MODE;
    IF EXISTS (SELECT 1 FROM zelta_ven.layout_arquivo_exp_rec) THEN
        RETURN 0;
    END IF;

    FOR layout IN
        SELECT * FROM (VALUES
            (1, 'Expedição Padrão - Notas Fiscais', 1, 0, 'P', 1, 0,
             ARRAY['CNPJ_EMITENTE', 'NUMERO_NOTA', 'SERIE_NOTA', 'DATA_EMISSAO',
                   'CNPJ_DESTINATARIO', 'RAZAO_SOCIAL_DESTINATARIO', 'PESO_BRUTO',
                   'VALOR_TOTAL']),
            (2, 'Transportadora Rodoviária - Arquivo Fixo 400', 1, 0, 'F', 1, 0,
             ARRAY['CNPJ_TRANSPORTADORA', 'NUMERO_NOTA', 'SERIE_NOTA', 'DATA_SAIDA', 'HORA_SAIDA',
                   'CIDADE_DESTINATARIO', 'UF_DESTINATARIO', 'CEP_DESTINATARIO',
                   'QUANTIDADE_VOLUMES', 'PESO_BRUTO', 'BRANCOS', 'VALOR_MERCADORIA', 'ZEROS']),
            (3, 'Recepção de Pedidos - JSON', 0, 1, 'J', 1, 0,
             ARRAY['NUMERO_PEDIDO', 'CNPJ_DESTINATARIO', 'CODIGO_PRODUTO', 'DESCRICAO_PRODUTO',
                   'QUANTIDADE', 'UNIDADE_MEDIDA', 'VALOR_UNITARIO', 'DATA_PREVISTA_ENTREGA']),
            (4, 'Integração EDI Operador Logístico', 1, 1, 'I', 1, 0,
             ARRAY['CHAVE_ACESSO_NFE', 'NUMERO_NOTA', 'DATA_EMISSAO', 'CFOP',
                   'QUANTIDADE_VOLUMES', 'ESPECIE_VOLUMES', 'PESO_LIQUIDO', 'CUBAGEM',
                   'VALOR_FRETE']),
            (5, 'Recepção de Notas de Fornecedor - Fixo', 0, 1, 'F', 1, 0,
             ARRAY['CNPJ_EMITENTE', 'INSCRICAO_ESTADUAL_EMITENTE', 'NUMERO_NOTA', 'SERIE_NOTA',
                   'DATA_EMISSAO', 'NATUREZA_OPERACAO', 'VALOR_ICMS', 'VALOR_TOTAL', 'BRANCOS']),
            (6, 'Expedição Antiga - Desativado', 1, 0, 'P', 0, 0,
             ARRAY['NUMERO_NOTA', 'DATA_EMISSAO', 'VALOR_TOTAL']),
            (7, 'Exportação Interna - Conferência de Carga', 1, 1, 'F', 1, 1,
             ARRAY['NUMERO_NOTA', 'PLACA_VEICULO', 'QUANTIDADE_VOLUMES', 'PESO_BRUTO', 'ZEROS',
                   'OBSERVACAO'])
        ) AS t(n, descricao, expedicao, recepcao, formato, ativo, uso_interno, campos)
        ORDER BY n
    LOOP
        new_id := nextval('zelta_ven.sq_layout_arquivo_exp_rec');
        INSERT INTO zelta_ven.layout_arquivo_exp_rec
            (id_layout_arquivo_exp_rec, descricao, expedicao, recepcao, formato, ativo,
             uso_interno)
        VALUES (new_id, layout.descricao, layout.expedicao, layout.recepcao, layout.formato,
                layout.ativo, layout.uso_interno);
        -- Fields in file order, each with the catalogue's mask.
        FOR i IN 1 .. cardinality(layout.campos) LOOP
            INSERT INTO zelta_ven.layout_exp_rec_campos
                (id_layout_exp_rec_campos, id_layout_arquivo_exp_rec, campo, formato, ordem)
            VALUES (nextval('zelta_ven.sq_layout_exp_rec_campos'), new_id, layout.campos[i],
                    (SELECT formato_padrao FROM zelta_ven.exp_expedicao_campos
                     WHERE campo = layout.campos[i]),
                    i);
        END LOOP;
        written := written + 1;
    END LOOP;
    RETURN written;
END
$$;

-- The embedded server's name of the same function.
CREATE OR REPLACE FUNCTION zelta.zelta_server_seed_demo() RETURNS integer
LANGUAGE sql AS $$ SELECT zelta.zelta_seed_demo() $$;
