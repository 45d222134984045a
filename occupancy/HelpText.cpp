// The occupancy screen's help, as a planner reads it (Ajuda, F1).
#include "Cli_Vor00220.h"

namespace vor {

// Returns one fixed rich-text string and reads no state of the screen, so it can be called at any
// moment. The compiler joins the adjacent literals with nothing between them, so a piece that
// breaks off in mid-sentence must end with its own space: without it, "num período." would run
// straight into "Escolha". Tags opened in one piece are closed in a later one, so keep the pairs
// together when moving lines. Limits are written out as plain words, not taken from the code: the
// hours 00:00 to 23:59 repeat the bounds in NormalizedHour::valid and must be edited along with
// them.
QString TfrmPlanilhaOcup::helpText() const {
    return QStringLiteral(
        "<h3>Planilha de Ocupação</h3>"
        "<p>Mostra as atividades planejadas dos operadores responsáveis da filial num período. "
        "Escolha o operador na lista à esquerda; as páginas à direita mostram as atividades dele:</p>"
        "<ul>"
        "<li><b>Dia</b>: a lista das atividades do período, com a situação, o início e o término previstos, "
        "o cliente ou prospect, a tarefa e o item de trabalho. Um duplo clique abre a atividade.</li>"
        "<li><b>Semana</b>: uma grade de horas por dia, com as atividades que começam em cada hora.</li>"
        "<li><b>Mês</b> e <b>Ano</b>: os calendários do mês e do ano da data final, com os dias que têm "
        "atividades marcados. Um duplo clique num dia abre a agenda do operador nesse dia.</li>"
        "</ul>"
        "<p>Os botões de situação na barra de baixo (Pendente, Em Andamento, Paralisada, Concluída) "
        "escolhem quais atividades aparecem; um botão afundado inclui a situação.</p>"
        "<p>Na barra de cima: <b>Horários livres</b>, <b>Filtrar</b> (departamento, equipe e cargo), "
        "<b>Imprimir</b>, <b>Ajuda</b> e <b>Fechar</b>.</p>"
        "<h4>Teclas</h4>"
        "<ul>"
        "<li><b>Ctrl+L</b>: filtrar os operadores.</li>"
        "<li><b>Ctrl+PgDn</b> e <b>Ctrl+PgUp</b>, <b>Ctrl+Tab</b>: próxima e página anterior.</li>"
        "<li><b>F5</b>: buscar de novo as atividades do operador, depois de uma falha.</li>"
        "<li><b>F1</b>: esta ajuda.</li>"
        "</ul>"
        "<h4>Mensagens</h4>"
        "<ul>"
        "<li><i>Data inicial deve ser informada.</i>, <i>Data final deve ser informada.</i>: "
        "preencha as duas datas do período.</li>"
        "<li><i>Data final deve ser maior que a data inicial.</i>: a data final vem antes da inicial.</li>"
        "<li><i>Hora inicial inválida</i>, <i>Hora final inválida.</i>: use horas de 00:00 a 23:59.</li>"
        "<li><i>Em um mesmo dia,a hora final não deve ser menor que a hora inicial.</i></li>"
        "<li><i>... não é uma data válida</i>: o dia não existe no calendário; <i>... está fora das datas "
        "aceitas</i>: use uma data de 30/12/1899 a 31/12/9999.</li>"
        "<li><i>Não foi possível buscar as atividades de ...</i>: o servidor não respondeu ou a busca foi "
        "cancelada. As páginas não mostram atividades de outro operador; clique na linha da mensagem, "
        "tecle F5 ou clique de novo no operador para tentar outra vez.</li>"
        "<li><i>Cancelar</i> aparece quando o servidor demora mais de 2 segundos; ele interrompe a espera.</li>"
        "</ul>");
}

}  // namespace vor
