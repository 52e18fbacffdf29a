-- The server packages. A package routine SCHEMA.PKG.ROUTINE is the function
-- schema.pkg__routine; arguments by position, in the order the module names
-- them. Numbers may arrive as numbers or as text (an empty text is NULL).

-- A number given as text, as Oracle converts it; an empty text is NULL.
CREATE OR REPLACE FUNCTION zelta.zelta_number(p_value text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF p_value IS NULL OR btrim(p_value) = '' THEN
        RETURN NULL;
    END IF;
    RETURN btrim(p_value)::numeric;
EXCEPTION WHEN invalid_text_representation THEN
    RAISE EXCEPTION 'ORA-01722: invalid number';
END
$$;

-- ZELTA.SET_NLS_PARAMETERS: dates travel as dates and numbers as numbers,
-- nothing to set.
CREATE OR REPLACE FUNCTION zelta.set_nls_parameters() RETURNS void
LANGUAGE sql AS $$ SELECT NULL::void $$;

-- ---- ZELTA.PKG_ZELTA: the company and permission flags of the session ----

CREATE OR REPLACE FUNCTION zelta.pkg_zelta__set_empresa(p_codigo_empresa numeric) RETURNS void
LANGUAGE sql AS $$
    SELECT zelta.zelta_set_context('empresa', trim_scale(p_codigo_empresa)::text)
$$;
CREATE OR REPLACE FUNCTION zelta.pkg_zelta__set_empresa(p_codigo_empresa text) RETURNS void
LANGUAGE sql AS $$
    SELECT zelta.pkg_zelta__set_empresa(zelta.zelta_number(p_codigo_empresa))
$$;

CREATE OR REPLACE FUNCTION zelta.pkg_zelta__set_empresa(p_codigo_empresa double precision)
RETURNS void LANGUAGE sql AS $$
    SELECT zelta.pkg_zelta__set_empresa(p_codigo_empresa::numeric)
$$;

CREATE OR REPLACE FUNCTION zelta.pkg_zelta__get_empresa() RETURNS numeric
LANGUAGE sql STABLE AS $$
    SELECT zelta.zelta_context('empresa')::numeric
$$;

-- A flag is 1 (denied) only when set to 1; never set, it denies nothing.
CREATE OR REPLACE FUNCTION zelta.pkg_zelta__set_permissoes(
    p_no_insert numeric, p_no_update numeric, p_no_delete numeric) RETURNS void
LANGUAGE sql AS $$
    SELECT zelta.zelta_set_context('no_insert',
               CASE WHEN p_no_insert IS NULL THEN NULL WHEN p_no_insert = 1 THEN '1' ELSE '0' END);
    SELECT zelta.zelta_set_context('no_update',
               CASE WHEN p_no_update IS NULL THEN NULL WHEN p_no_update = 1 THEN '1' ELSE '0' END);
    SELECT zelta.zelta_set_context('no_delete',
               CASE WHEN p_no_delete IS NULL THEN NULL WHEN p_no_delete = 1 THEN '1' ELSE '0' END);
$$;
CREATE OR REPLACE FUNCTION zelta.pkg_zelta__set_permissoes(
    p_no_insert text, p_no_update text, p_no_delete text) RETURNS void
LANGUAGE sql AS $$
    SELECT zelta.pkg_zelta__set_permissoes(zelta.zelta_number(p_no_insert),
                                           zelta.zelta_number(p_no_update),
                                           zelta.zelta_number(p_no_delete))
$$;

CREATE OR REPLACE FUNCTION zelta.pkg_zelta__set_permissoes(
    p_no_insert double precision, p_no_update double precision, p_no_delete double precision)
RETURNS void LANGUAGE sql AS $$
    SELECT zelta.pkg_zelta__set_permissoes(p_no_insert::numeric, p_no_update::numeric,
                                           p_no_delete::numeric)
$$;

CREATE OR REPLACE FUNCTION zelta.pkg_zelta__get_no_insert() RETURNS integer
LANGUAGE sql STABLE AS $$ SELECT coalesce(zelta.zelta_context('no_insert')::integer, 0) $$;
CREATE OR REPLACE FUNCTION zelta.pkg_zelta__get_no_update() RETURNS integer
LANGUAGE sql STABLE AS $$ SELECT coalesce(zelta.zelta_context('no_update')::integer, 0) $$;
CREATE OR REPLACE FUNCTION zelta.pkg_zelta__get_no_delete() RETURNS integer
LANGUAGE sql STABLE AS $$ SELECT coalesce(zelta.zelta_context('no_delete')::integer, 0) $$;

-- ---- ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL ------------------------------------

-- Stores what the online accounting collected in this session; returns the
-- rows stored. Both tables are the session's own (zelta.zelta_session_open).
-- Runs in the caller's transaction: all or nothing with it. What the
-- demonstration of 60_demo_ctb_online.sql refused (kept where a rollback
-- does not reach) is stored as well: three inconsistencies per document.
CREATE OR REPLACE FUNCTION zelta_fis.pkg_inconsistencia_contabil__grava_inconsistencia()
RETURNS bigint
LANGUAGE plpgsql AS $$
DECLARE
    stored bigint;
    document bigint;
    company numeric := coalesce(zelta.pkg_zelta__get_empresa(), 1);
    day timestamp(0) := current_date;
    description text;
    subject text;
BEGIN
    PERFORM zelta.zelta_session_open();
    INSERT INTO pg_temp.inconsistencia_contabilizacao
        (codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
    FROM pg_temp.inconsistencia_contabil_coleta
    ORDER BY ctid;
    GET DIAGNOSTICS stored = ROW_COUNT;
    FOR document IN SELECT * FROM zelta.zelta_demo_ctb_refused() LOOP
        -- The layout as stored, when the refused change left it there.
        description := NULL;
        BEGIN
            SELECT l.descricao INTO description FROM zelta_ven.layout_arquivo_exp_rec l
            WHERE l.id_layout_arquivo_exp_rec = document;
        EXCEPTION WHEN OTHERS THEN
            description := NULL;
        END;
        subject := 'o documento ' || document
                   || coalesce(' (' || description || ')', '');
        INSERT INTO pg_temp.inconsistencia_contabilizacao
            (codigo_empresa, data, chave, especie, documento, descricao_erro)
        VALUES
            (company, day, document::text, 'LAYOUT EXP/REC', 'LAY-' || document,
             'Conta contábil não informada para o evento EXPEDIÇÃO na empresa.'),
            (company, day, document::text, 'CENTRO DE CUSTO', 'LAY-' || document,
             'Centro de custo 102 inativo desde o início do mês.'),
            (company, day, document::text, 'PARTIDA DOBRADA', 'LAY-' || document,
             'Lançamento sem contrapartida: ' || subject || ' gerou débito na conta '
             || '1.1.2.01.0001 - Clientes no valor de R$ 1.250,00 sem o crédito '
             || 'correspondente. Verifique o cadastro de eventos contábeis da operação, a '
             || 'conta de contrapartida da natureza de operação e o centro de custo '
             || 'informado no documento. Enquanto a contrapartida não for informada, o lote '
             || 'contábil do dia não poderá ser fechado e os relatórios de razão e balancete '
             || 'ficarão incompletos para o período. Após a correção, grave o documento '
             || 'novamente para que a contabilização on-line seja refeita.');
        stored := stored + 3;
    END LOOP;
    RETURN stored;
END
$$;

-- Drops what this session collected; returns the rows dropped.
CREATE OR REPLACE FUNCTION zelta_fis.pkg_inconsistencia_contabil__zera_inconsistencia()
RETURNS bigint
LANGUAGE plpgsql AS $$
DECLARE
    cleared bigint;
    document bigint;
BEGIN
    PERFORM zelta.zelta_session_open();
    DELETE FROM pg_temp.inconsistencia_contabil_coleta;
    GET DIAGNOSTICS cleared = ROW_COUNT;
    FOR document IN SELECT * FROM zelta.zelta_demo_ctb_refused() LOOP
        PERFORM pg_catalog.pg_advisory_unlock_shared(716102, document::integer);
        cleared := cleared + 3;
    END LOOP;
    RETURN cleared;
END
$$;

-- ---- ZELTA_VEN.PKG_LAYOUT_ARQUIVO_EXP_REC --------------------------------------

-- Copies a layout: a new active, not internal layout with the given
-- description and format, the origin's direction, and every field of the
-- origin in its order with its mask. New keys come from the sequences. All
-- or nothing (one statement); returns the new layout's id.
CREATE OR REPLACE FUNCTION zelta_ven.pkg_layout_arquivo_exp_rec__copiarlayoutarquivo(
    p_id_layout_arquivo_exp_rec numeric, p_descricao text, p_formato text) RETURNS bigint
LANGUAGE plpgsql AS $$
DECLARE
    origin zelta_ven.layout_arquivo_exp_rec%ROWTYPE;
    new_id bigint;
    field record;
BEGIN
    -- The origin may not change or go while it is copied.
    SELECT * INTO origin FROM zelta_ven.layout_arquivo_exp_rec
    WHERE id_layout_arquivo_exp_rec = p_id_layout_arquivo_exp_rec
    FOR SHARE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'ORA-20001: Layout de origem % não existe.',
            coalesce(trim_scale(p_id_layout_arquivo_exp_rec)::text, '');
    END IF;

    new_id := nextval('zelta_ven.sq_layout_arquivo_exp_rec');
    INSERT INTO zelta_ven.layout_arquivo_exp_rec
        (id_layout_arquivo_exp_rec, descricao, expedicao, recepcao, formato, ativo, uso_interno)
    VALUES (new_id, nullif(p_descricao, ''), origin.expedicao, origin.recepcao,
            nullif(p_formato, ''), 1, 0);

    FOR field IN
        SELECT campo, formato, ordem FROM zelta_ven.layout_exp_rec_campos
        WHERE id_layout_arquivo_exp_rec = origin.id_layout_arquivo_exp_rec
        ORDER BY ordem, id_layout_exp_rec_campos
    LOOP
        INSERT INTO zelta_ven.layout_exp_rec_campos
            (id_layout_exp_rec_campos, id_layout_arquivo_exp_rec, campo, formato, ordem)
        VALUES (nextval('zelta_ven.sq_layout_exp_rec_campos'), new_id, field.campo,
                field.formato, field.ordem);
    END LOOP;
    RETURN new_id;
END
$$;
CREATE OR REPLACE FUNCTION zelta_ven.pkg_layout_arquivo_exp_rec__copiarlayoutarquivo(
    p_id_layout_arquivo_exp_rec text, p_descricao text, p_formato text) RETURNS bigint
LANGUAGE sql AS $$
    SELECT zelta_ven.pkg_layout_arquivo_exp_rec__copiarlayoutarquivo(
        zelta.zelta_number(p_id_layout_arquivo_exp_rec), p_descricao, p_formato)
$$;
CREATE OR REPLACE FUNCTION zelta_ven.pkg_layout_arquivo_exp_rec__copiarlayoutarquivo(
    p_id_layout_arquivo_exp_rec double precision, p_descricao text, p_formato text) RETURNS bigint
LANGUAGE sql AS $$
    SELECT zelta_ven.pkg_layout_arquivo_exp_rec__copiarlayoutarquivo(
        p_id_layout_arquivo_exp_rec::numeric, p_descricao, p_formato)
$$;
