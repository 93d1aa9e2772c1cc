<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TfrmProgrServ</name>
    <message>
        <source>a escolha de companhias mudou</source>
        <translation>the company choice changed</translation>
    </message>
    <message>
        <source>as companhias escolhidas mudaram</source>
        <translation>the companies picked changed</translation>
    </message>
    <message>
        <source>a situação Pendente foi desmarcada</source>
        <translation>the situation Pending was unticked</translation>
    </message>
    <message>
        <source>a situação Cancelado foi desmarcada</source>
        <translation>the situation Cancelled was unticked</translation>
    </message>
    <message>
        <source>a situação Mapa Gerado foi desmarcada</source>
        <translation>the situation Map generated was unticked</translation>
    </message>
    <message>
        <source>o período mudou</source>
        <translation>the period changed</translation>
    </message>
    <message>
        <source>a filial mudou</source>
        <translation>the branch changed</translation>
    </message>
    <message>
        <source>companhia</source>
        <translation>company</translation>
    </message>
    <message>
        <source>companhias</source>
        <translation>companies</translation>
    </message>
    <message>
        <source>programação</source>
        <translation>schedule</translation>
    </message>
    <message>
        <source>programações</source>
        <translation>schedules</translation>
    </message>
    <message>
        <source>de outra filial (%1)</source>
        <translation>of another branch (%1)</translation>
    </message>
    <message>
        <source>fora do período (início em %1)</source>
        <translation>outside the period (starts on %1)</translation>
    </message>
    <message>
        <source>situação %1 não marcada</source>
        <translation>status %1 not ticked</translation>
    </message>
    <message>
        <source>companhia %1 não escolhida</source>
        <translation>company %1 not picked</translation>
    </message>
    <message>
        <source>entrou depois de a lista ser lida; abra a lista de novo</source>
        <translation>added after the list was read; open the list again</translation>
    </message>
    <message>
        <source>não está na lista; o motivo não pôde ser lido do banco de dados</source>
        <translation>not in the list; the reason could not be read from the database</translation>
    </message>
    <message>
        <source>arquivo de filtros</source>
        <translation>filters file</translation>
    </message>
</context>
<context>
    <name>kdr::BoundedFile</name>
    <message>
        <source>um pipe (FIFO)</source>
        <translation>a pipe (FIFO)</translation>
    </message>
    <message>
        <source>um socket</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>um dispositivo</source>
        <translation>a device</translation>
    </message>
    <message>
        <source>um arquivo especial</source>
        <translation>a special file</translation>
    </message>
    <message>
        <source>%1 (%2) não é um arquivo comum, é %3, e não foi lido. Informe o caminho de um arquivo comum.</source>
        <translation>%1 (%2) is not a regular file, it is %3, and was not read. Give the path of a regular file.</translation>
    </message>
    <message>
        <source>%1 (%2) passa de %3 KiB e não foi lido. Verifique se o caminho aponta para o arquivo certo.</source>
        <translation>%1 (%2) is larger than %3 KiB and was not read. Check that the path points to the right file.</translation>
    </message>
    <message>
        <source>Não foi possível ler %1 (%2): %3. Verifique o caminho e as permissões.</source>
        <translation>Could not read %1 (%2): %3. Check the path and the permissions.</translation>
    </message>
    <message>
        <source>%1 (%2) é uma pasta, não um arquivo. Informe o caminho do arquivo.</source>
        <translation>%1 (%2) is a folder, not a file. Give the path of the file.</translation>
    </message>
</context>
<context>
    <name>kdr::BusyOverlay</name>
    <message>
        <source>Aguarde, processando</source>
        <translation>Please wait, working</translation>
    </message>
    <message>
        <source>Aguarde...</source>
        <translation>Please wait...</translation>
    </message>
</context>
<context>
    <name>kdr::Database</name>
    <message>
        <source>O banco de dados &quot;%1&quot; está em uso por outro programa, que não o liberou em %2 segundos. Nada foi lido nem alterado. Espere o outro programa terminar (ou feche-o) e tente de novo.</source>
        <translation>The database &quot;%1&quot; is in use by another program, which did not release it within %2 seconds. Nothing was read or changed. Wait for the other program to finish (or close it) and try again.</translation>
    </message>
    <message>
        <source>O arquivo &quot;%1&quot; não pôde ser lido como banco de dados (%2). Ele foi deixado como estava. Verifique se o caminho configurado aponta para o banco de dados do sistema; se o arquivo estiver corrompido, restaure-o de uma cópia de segurança.</source>
        <translation>The file &quot;%1&quot; could not be read as a database (%2). It was left as it was. Check that the configured path points to the system&apos;s database; if the file is damaged, restore it from a backup.</translation>
    </message>
    <message>
        <source>O banco de dados &quot;%1&quot; é da versão %2 do esquema, e este programa usa a versão %3. Ele não foi usado e foi deixado como estava. Use a versão do programa que corresponde a esse banco, ou informe nas configurações um banco da versão %3 (kdr-mkdb cria um em outro caminho).</source>
        <translation>The database &quot;%1&quot; is of schema version %2, and this program uses version %3. It was not used and was left as it was. Use the version of the program that matches that database, or give in the settings a database of version %3 (kdr-mkdb creates one at another path).</translation>
    </message>
    <message>
        <source>A pasta &quot;%1&quot; do banco de dados não pôde ser criada: %2. Verifique se você pode gravar em &quot;%3&quot; (e se o disco não está montado só para leitura), ou informe nas configurações um caminho do banco numa pasta em que você possa gravar.</source>
        <translation>The database folder &quot;%1&quot; could not be created: %2. Check that you can write in &quot;%3&quot; (and that the disk is not mounted read-only), or give in the settings a database path in a folder you can write in.</translation>
    </message>
    <message>
        <source>O arquivo &quot;%1&quot; não contém as tabelas do sistema e foi deixado como estava. Verifique o caminho configurado; para um banco novo, informe um caminho em que ainda não haja arquivo (ele é criado com os dados de demonstração).</source>
        <translation>The file &quot;%1&quot; does not hold the system&apos;s tables and was left as it was. Check the configured path; for a new database, give a path where there is no file yet (it is created with the demonstration data).</translation>
    </message>
</context>
<context>
    <name>kdr::DialogInteraction</name>
    <message>
        <source>Erro</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Mensagem de erro</source>
        <translation>Error message</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Arquivo salvo</source>
        <translation>File saved</translation>
    </message>
    <message>
        <source>O arquivo %1 foi salvo na pasta:</source>
        <translation>The file %1 was saved in the folder:</translation>
    </message>
    <message>
        <source>Abrir a pasta</source>
        <translation>Open the folder</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Não foi possível abrir a pasta %1: nenhum gerenciador de arquivos atendeu ao pedido. O arquivo %2 está salvo nela; abra-a pelo gerenciador de arquivos ou por outro programa.</source>
        <translation>The folder %1 could not be opened: no file manager answered. The file %2 is saved in it; open it with a file manager or another program.</translation>
    </message>
</context>
<context>
    <name>kdr::Dispatch</name>
    <message>
        <source>Erro inesperado.</source>
        <translation>Unexpected error.</translation>
    </message>
</context>
<context>
    <name>kdr::FormReader</name>
    <message>
        <source>definição de formulário</source>
        <translation>form definition</translation>
    </message>
</context>
<context>
    <name>kdr::FilterSet</name>
    <message>
        <source>está na forma AAAA-MM-DD, mas esse dia não existe no calendário. Informe um dia que exista, como &quot;2026-02-28&quot;.</source>
        <translation>is in the form YYYY-MM-DD, but that day does not exist in the calendar. Give a day that exists, such as &quot;2026-02-28&quot;.</translation>
    </message>
    <message>
        <source>tem %1 itens; o limite é de %2 por lista. Use &quot;todas&quot; ou uma lista menor.</source>
        <translation>has %1 items; the limit is %2 per list. Use &quot;todas&quot; or a shorter list.</translation>
    </message>
    <message>
        <source>Arquivo de filtros &apos;%1&apos;: &quot;%2&quot; %3</source>
        <translation>Filters file &apos;%1&apos;: &quot;%2&quot; %3</translation>
    </message>
    <message>
        <source>deve ser um texto.</source>
        <translation>must be a text.</translation>
    </message>
    <message>
        <source>%1 e %2</source>
        <translation>%1 and %2</translation>
    </message>
    <message>
        <source>%1 &apos;%2&apos; não está entre as oferecidas pela lista.</source>
        <translation>%1 &apos;%2&apos; is not among those the list offers.</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; não estão entre as oferecidas pela lista.</source>
        <translation>%1: &apos;%2&apos; are not among those the list offers.</translation>
    </message>
    <message>
        <source>arquivo de filtros</source>
        <translation>filters file</translation>
    </message>
    <message>
        <source>Arquivo de filtros &apos;%1&apos; inválido na posição %2: %3.</source>
        <translation>Filters file &apos;%1&apos; is not valid at position %2: %3.</translation>
    </message>
    <message>
        <source>Arquivo de filtros &apos;%1&apos;: o arquivo deve ser um objeto JSON, entre { e }, com as chaves %2.</source>
        <translation>Filters file &apos;%1&apos;: the file must be a JSON object, between { and }, with the keys %2.</translation>
    </message>
    <message>
        <source>Arquivo de filtros &apos;%1&apos;: chave desconhecida &quot;%2&quot;.</source>
        <translation>Filters file &apos;%1&apos;: unknown key &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>deve ter de 1 a 4 letras ou dígitos, como &quot;0001&quot;.</source>
        <translation>must have 1 to 4 letters or digits, such as &quot;0001&quot;.</translation>
    </message>
    <message>
        <source>deve ser uma data AAAA-MM-DD, como &quot;2026-11-01&quot;.</source>
        <translation>must be a date YYYY-MM-DD, such as &quot;2026-11-01&quot;.</translation>
    </message>
    <message>
        <source>substitui &quot;%1&quot; e &quot;%2&quot;: informe o período ou as datas.</source>
        <translation>replaces &quot;%1&quot; and &quot;%2&quot;: give the period or the dates.</translation>
    </message>
    <message>
        <source>deve ser uma regra de período: hoje, amanha, ontem, esta-semana, proxima-semana, semana-passada, este-mes, proximo-mes, mes-passado, proximos-N-dias ou ultimos-N-dias (N de 1 a %1).</source>
        <translation>must be a period rule: hoje, amanha, ontem, esta-semana, proxima-semana, semana-passada, este-mes, proximo-mes, mes-passado, proximos-N-dias or ultimos-N-dias (N from 1 to %1).</translation>
    </message>
    <message>
        <source>deve ser uma lista, como [&quot;%1&quot;].</source>
        <translation>must be a list, such as [&quot;%1&quot;].</translation>
    </message>
    <message>
        <source>tem um item desconhecido: use %1 ou %2.</source>
        <translation>holds an unknown item: use %1 or %2.</translation>
    </message>
    <message>
        <source>deve ser &quot;todas&quot; ou uma lista de códigos.</source>
        <translation>must be &quot;todas&quot; or a list of codes.</translation>
    </message>
    <message>
        <source>deve listar códigos entre aspas, como &quot;0001&quot;.</source>
        <translation>must list codes in quotes, such as &quot;0001&quot;.</translation>
    </message>
    <message>
        <source>Não foi possível gravar o arquivo de filtros &apos;%1&apos;: %2. Verifique a pasta e o espaço livre.</source>
        <translation>The filters file &apos;%1&apos; could not be written: %2. Check the folder and the free space.</translation>
    </message>
</context>
<context>
    <name>kdr::FiltersMenu</name>
    <message>
        <source>&amp;Filtros</source>
        <translation>F&amp;ilters</translation>
    </message>
    <message>
        <source>&amp;Salvar filtros…</source>
        <translation>&amp;Save filters…</translation>
    </message>
    <message>
        <source>&amp;Abrir filtros…</source>
        <translation>&amp;Open filters…</translation>
    </message>
    <message>
        <source>Filtros &amp;recentes</source>
        <translation>&amp;Recent filters</translation>
    </message>
    <message>
        <source>Restaurar &amp;padrões</source>
        <translation>Restore &amp;defaults</translation>
    </message>
    <message>
        <source>&amp;Lembrar os últimos filtros</source>
        <translation>Re&amp;member the last filters</translation>
    </message>
    <message>
        <source>Salvar filtros</source>
        <translation>Save filters</translation>
    </message>
    <message>
        <source>Filtros (*.json)</source>
        <translation>Filters (*.json)</translation>
    </message>
    <message>
        <source>Filtros salvos em %1.</source>
        <translation>Filters saved in %1.</translation>
    </message>
    <message>
        <source>Abrir filtros</source>
        <translation>Open filters</translation>
    </message>
</context>
<context>
    <name>kdr::Host</name>
    <message>
        <source>Nenhum módulo carregado gera relatórios sem janela. Verifique a lista de módulos em [modules].</source>
        <translation>No loaded module runs reports without a window. Check the list of modules in [modules].</translation>
    </message>
    <message>
        <source>%1 (já em execução)</source>
        <translation>%1 (already running)</translation>
    </message>
    <message>
        <source>%1:%2 (local)</source>
        <translation>%1:%2 (local)</translation>
    </message>
    <message>
        <source>%1 (indisponível)</source>
        <translation>%1 (unavailable)</translation>
    </message>
    <message>
        <source>A tela %1, pedida em --open, não é oferecida por nenhum módulo carregado. Telas disponíveis: %2.</source>
        <translation>The screen %1, asked for by --open, is offered by no loaded module. Screens available: %2.</translation>
    </message>
    <message>
        <source>nenhuma</source>
        <translation>none</translation>
    </message>
    <message>
        <source>o relatório não foi gerado. Veja o registro acima.</source>
        <translation>the report was not written. See the log above.</translation>
    </message>
    <message>
        <source>o relatório não foi gerado. Veja o registro em %1.</source>
        <translation>the report was not written. See the log in %1.</translation>
    </message>
    <message>
        <source>Módulo %1: versão não informada</source>
        <translation>Module %1: no version given</translation>
    </message>
    <message>
        <source>Módulo %1: %2</source>
        <translation>Module %1: %2</translation>
    </message>
    <message>
        <source>Framework %1</source>
        <translation>Framework %1</translation>
    </message>
    <message>
        <source>Relatório interrompido pelo sinal %1 (%2); o arquivo %3 ficou como estava.</source>
        <translation>Report stopped by signal %1 (%2); the file %3 was left as it was.</translation>
    </message>
</context>
<context>
    <name>kdr::HostWindow</name>
    <message>
        <source>KDR — Sistema de Programação de Serviços</source>
        <translation>KDR — Services Scheduling System</translation>
    </message>
    <message>
        <source>&amp;Telas</source>
        <translation>&amp;Screens</translation>
    </message>
    <message>
        <source>Sai&amp;r</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Filial: %1</source>
        <translation>Branch: %1</translation>
    </message>
    <message>
        <source>Servidor: %1</source>
        <translation>Server: %1</translation>
    </message>
    <message>
        <source>&amp;Janela</source>
        <translation>&amp;Window</translation>
    </message>
    <message>
        <source>&amp;Ajuda</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Sobre o KDR…</source>
        <translation>&amp;About KDR…</translation>
    </message>
    <message>
        <source>Sobre o KDR</source>
        <translation>About KDR</translation>
    </message>
    <message>
        <source>&amp;Cascata</source>
        <translation>&amp;Cascade</translation>
    </message>
    <message>
        <source>&amp;Lado a lado</source>
        <translation>&amp;Tile</translation>
    </message>
</context>
<context>
    <name>kdr::LookupDialog</name>
    <message>
        <source>Digite para filtrar</source>
        <translation>Type to filter</translation>
    </message>
    <message>
        <source>Filtro da lista</source>
        <translation>List filter</translation>
    </message>
    <message>
        <source>Lista para escolher</source>
        <translation>List to choose from</translation>
    </message>
    <message>
        <source>Enter ou duplo clique escolhe a linha atual</source>
        <translation>Enter or a double click chooses the current row</translation>
    </message>
</context>
<context>
    <name>kdr::PackageLoader</name>
    <message>
        <source>inicialização</source>
        <translation>initialisation</translation>
    </message>
    <message>
        <source>execução</source>
        <translation>running</translation>
    </message>
    <message>
        <source>finalização</source>
        <translation>finalisation</translation>
    </message>
    <message>
        <source>Falha na etapa de %1 do módulo %2 (%3): %4</source>
        <translation>The %1 stage of module %2 (%3) failed: %4</translation>
    </message>
    <message>
        <source>o módulo está na etapa de %1, fora de ordem para esta. Reinicie o sistema; se o erro continuar, informe o suporte.</source>
        <translation>the module is at the %1 stage, out of order for this one. Restart the system; if the error goes on, tell support.</translation>
    </message>
    <message>
        <source>o módulo não está marcado como pacote de execução (runtimeOnly) e não pode ser usado pelo sistema. Use a versão de execução do módulo.</source>
        <translation>the module is not marked as a runtime package (runtimeOnly) and cannot be used by the system. Use the runtime version of the module.</translation>
    </message>
    <message>
        <source>o módulo não diz para que versão do framework foi feito (campo &quot;framework&quot; das informações de pacote), e este sistema tem a versão %1. Use uma versão do módulo feita para a versão %2 do framework.</source>
        <translation>the module does not say which framework version it was made for (the &quot;framework&quot; field of its package information), and this system has version %1. Use a version of the module made for framework version %2.</translation>
    </message>
    <message>
        <source>o módulo foi feito para a versão %1 do framework, e este sistema tem a versão %2, que não é compatível com ela. Use uma versão do módulo feita para a versão %3 do framework.</source>
        <translation>the module was made for framework version %1, and this system has version %2, which is not compatible with it. Use a version of the module made for framework version %3.</translation>
    </message>
    <message>
        <source>o módulo requer pacotes que este sistema não oferece: %1. Atualize o sistema ou use uma versão do módulo feita para ele.</source>
        <translation>the module requires packages this system does not offer: %1. Update the system or use a version of the module made for it.</translation>
    </message>
    <message>
        <source>a biblioteca não pôde ser carregada (%1). Verifique se o módulo foi compilado para esta versão do sistema e se as bibliotecas de que ele depende estão instaladas.</source>
        <translation>the library could not be loaded (%1). Check that the module was built for this version of the system and that the libraries it depends on are installed.</translation>
    </message>
    <message>
        <source>o módulo não exporta a rotina %1. Verifique se o arquivo é um módulo do sistema compilado com a versão atual.</source>
        <translation>the module does not export the routine %1. Check that the file is a module of the system built with the current version.</translation>
    </message>
    <message>
        <source>erro inesperado na rotina %1 do módulo. Informe o suporte.</source>
        <translation>unexpected error in the module&apos;s routine %1. Tell support.</translation>
    </message>
    <message>
        <source>a biblioteca não pôde ser descarregada (%1). Feche o sistema e abra-o de novo.</source>
        <translation>the library could not be unloaded (%1). Close the system and open it again.</translation>
    </message>
    <message>
        <source>carga</source>
        <translation>loading</translation>
    </message>
    <message>
        <source>descarga</source>
        <translation>unloading</translation>
    </message>
</context>
<context>
    <name>kdr::PeriodBoxes</name>
    <message>
        <source>&amp;Período</source>
        <translation>&amp;Period</translation>
    </message>
</context>
<context>
    <name>kdr::PeriodRule</name>
    <message>
        <source>Hoje</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Amanhã</source>
        <translation>Tomorrow</translation>
    </message>
    <message>
        <source>Ontem</source>
        <translation>Yesterday</translation>
    </message>
    <message>
        <source>Esta semana</source>
        <translation>This week</translation>
    </message>
    <message>
        <source>Próxima semana</source>
        <translation>Next week</translation>
    </message>
    <message>
        <source>Semana passada</source>
        <translation>Last week</translation>
    </message>
    <message>
        <source>Este mês</source>
        <translation>This month</translation>
    </message>
    <message>
        <source>Próximo mês</source>
        <translation>Next month</translation>
    </message>
    <message>
        <source>Mês passado</source>
        <translation>Last month</translation>
    </message>
    <message>
        <source>Próximos %1 dias</source>
        <translation>Next %1 days</translation>
    </message>
    <message>
        <source>Últimos %1 dias</source>
        <translation>Last %1 days</translation>
    </message>
</context>
<context>
    <name>kdr::PickFilterModel</name>
    <message>
        <source>%1, marcado</source>
        <translation>%1, marked</translation>
    </message>
    <message>
        <source>%1, desmarcado</source>
        <translation>%1, not marked</translation>
    </message>
</context>
<context>
    <name>kdr::PickListDialog</name>
    <message>
        <source>Digite para filtrar</source>
        <translation>Type to filter</translation>
    </message>
    <message>
        <source>Filtro da lista</source>
        <translation>List filter</translation>
    </message>
    <message>
        <source>Lista para marcar</source>
        <translation>List to mark</translation>
    </message>
    <message>
        <source>Espaço marca ou desmarca a linha atual</source>
        <translation>Space marks or unmarks the current row</translation>
    </message>
    <message>
        <source>Marcar todos</source>
        <translation>Mark all</translation>
    </message>
    <message>
        <source>Marca as linhas mostradas (Ctrl+A)</source>
        <translation>Marks the rows shown (Ctrl+A)</translation>
    </message>
    <message>
        <source>Desmarcar todos</source>
        <translation>Unmark all</translation>
    </message>
    <message>
        <source>Desmarca as linhas mostradas (Ctrl+Shift+A)</source>
        <translation>Unmarks the rows shown (Ctrl+Shift+A)</translation>
    </message>
    <message>
        <source>Quantidade marcada</source>
        <translation>Number marked</translation>
    </message>
    <message>
        <source>%1 de %2 marcados</source>
        <translation>%1 of %2 marked</translation>
    </message>
    <message>
        <source>&amp;Somente marcados</source>
        <translation>Only &amp;marked</translation>
    </message>
    <message>
        <source>Somente marcados</source>
        <translation>Only marked</translation>
    </message>
    <message>
        <source>Mostra só as linhas marcadas (Alt+S)</source>
        <translation>Shows only the marked rows (Alt+M)</translation>
    </message>
    <message>
        <source>Clique no título de uma coluna para ordenar por ela</source>
        <translation>Click a column&apos;s head to sort by it</translation>
    </message>
    <message>
        <source>Resultado da lista colada</source>
        <translation>Result of the pasted list</translation>
    </message>
    <message>
        <source>Ctrl+V marca as linhas de uma lista colada</source>
        <translation>Ctrl+V marks the rows of a pasted list</translation>
    </message>
    <message>
        <source>A lista colada não tem chaves. Copie as chaves separadas por linhas, vírgulas ou espaços.</source>
        <translation>The pasted list holds no keys. Copy the keys separated by lines, commas or spaces.</translation>
    </message>
    <message>
        <source>Nenhuma linha marcada pela lista colada.</source>
        <translation>No row marked by the pasted list.</translation>
    </message>
    <message>
        <source>1 linha marcada pela lista colada.</source>
        <translation>1 row marked by the pasted list.</translation>
    </message>
    <message>
        <source>%1 linhas marcadas pela lista colada.</source>
        <translation>%1 rows marked by the pasted list.</translation>
    </message>
    <message>
        <source>não cadastrada</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>não está na lista</source>
        <translation>not in the list</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>e mais %1</source>
        <translation>and %1 more</translation>
    </message>
    <message>
        <source>Não encontrada na lista:</source>
        <translation>Not found in the list:</translation>
    </message>
    <message>
        <source>%1 não encontradas na lista:</source>
        <translation>%1 not found in the list:</translation>
    </message>
    <message>
        <source>Linhas mostradas: %1, só as marcadas</source>
        <translation>Rows shown: %1, only the marked ones</translation>
    </message>
    <message>
        <source>Linhas mostradas: %1, todas</source>
        <translation>Rows shown: %1, all</translation>
    </message>
    <message>
        <source>Linhas mostradas marcadas: %1. %2</source>
        <translation>Rows shown marked: %1. %2</translation>
    </message>
    <message>
        <source>Linhas mostradas desmarcadas: %1. %2</source>
        <translation>Rows shown unmarked: %1. %2</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>marcado</source>
        <translation>marked</translation>
    </message>
    <message>
        <source>desmarcado</source>
        <translation>not marked</translation>
    </message>
</context>
<context>
    <name>kdr::PickSummary</name>
    <message>
        <source>escolhida</source>
        <translation>picked</translation>
    </message>
    <message>
        <source>escolhidas</source>
        <translation>picked</translation>
    </message>
    <message>
        <source>escolhido</source>
        <translation>picked</translation>
    </message>
    <message>
        <source>escolhidos</source>
        <translation>picked</translation>
    </message>
    <message>
        <source> e mais %1</source>
        <translation> and %1 more</translation>
    </message>
    <message>
        <source>A escolha de %1 foi desfeita porque %2. Escolha de novo pelo botão ao lado de Lista.</source>
        <translation>The pick of %1 was undone because %2. Pick again with the button beside List.</translation>
    </message>
    <message>
        <source>As escolhas de %1 e de %2 foram desfeitas porque %3. Escolha de novo pelos botões ao lado de Lista.</source>
        <translation>The picks of %1 and of %2 were undone because %3. Pick again with the buttons beside List.</translation>
    </message>
</context>
<context>
    <name>kdr::PickerView</name>
    <message>
        <source>Nenhuma linha está marcada. Desmarque &quot;Somente marcados&quot; para ver todas.</source>
        <translation>No row is marked. Untick &quot;Only marked&quot; to see them all.</translation>
    </message>
    <message>
        <source>Nenhuma linha marcada contém &quot;%1&quot;. Mude o filtro ou desmarque &quot;Somente marcados&quot;.</source>
        <translation>No marked row contains &quot;%1&quot;. Change the filter or untick &quot;Only marked&quot;.</translation>
    </message>
    <message>
        <source>Nenhuma linha contém &quot;%1&quot;. Mude ou limpe o filtro para ver as linhas.</source>
        <translation>No row contains &quot;%1&quot;. Change or clear the filter to see the rows.</translation>
    </message>
</context>
<context>
    <name>kdr::ReportDefinition</name>
    <message>
        <source>arquivo de relatório</source>
        <translation>report file</translation>
    </message>
</context>
<context>
    <name>kdr::ReportFiles</name>
    <message>
        <source>Salvar relatório em PDF</source>
        <translation>Save report as PDF</translation>
    </message>
    <message>
        <source>Documentos PDF (*.pdf)</source>
        <translation>PDF documents (*.pdf)</translation>
    </message>
    <message>
        <source>Salvar dados em CSV</source>
        <translation>Save data as CSV</translation>
    </message>
    <message>
        <source>Salvar relatório em planilha (XLSX)</source>
        <translation>Save report as spreadsheet (XLSX)</translation>
    </message>
    <message>
        <source>Planilhas (*.xlsx)</source>
        <translation>Spreadsheets (*.xlsx)</translation>
    </message>
    <message>
        <source>Arquivos CSV (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
</context>
<context>
    <name>kdr::ReportLayout</name>
    <message>
        <source>1 registro</source>
        <translation>1 record</translation>
    </message>
    <message>
        <source>%1 registros</source>
        <translation>%1 records</translation>
    </message>
    <message>
        <source>Total geral</source>
        <translation>Grand total</translation>
    </message>
    <message>
        <source>Nenhum registro encontrado para os filtros informados.</source>
        <translation>No records found for the filters given.</translation>
    </message>
    <message>
        <source> (continuação)</source>
        <translation> (continued)</translation>
    </message>
    <message>
        <source>Emitido em %1</source>
        <translation>Printed on %1</translation>
    </message>
    <message>
        <source>Página %1 de %2</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>Os dados do relatório %1 mudaram enquanto ele era gerado, e as páginas já não correspondem a eles. Gere o relatório novamente.</source>
        <translation>The data of report %1 changed while it was being made, and the pages no longer match them. Run the report again.</translation>
    </message>
    <message>
        <source>Filtro não aplicado</source>
        <translation>Filter not applied</translation>
    </message>
    <message>
        <source>Filtros não aplicados</source>
        <translation>Filters not applied</translation>
    </message>
    <message>
        <source>Total </source>
        <translation>Total </translation>
    </message>
    <message>
        <source>Não foi possível carregar a fonte dos relatórios (%1) nem outra que a substitua: o texto sairia como barras pretas, e o relatório não foi gerado. Instale o pacote de fontes fonts-dejavu-core (ou verifique a configuração de fontes do sistema, fontconfig) e repita.</source>
        <translation>The reports' font (%1) could not be loaded, nor any to stand in for it: the text would come out as black bars, so the report was not made. Install the font package fonts-dejavu-core (or check the system's font configuration, fontconfig) and try again.</translation>
    </message>
</context>
<context>
    <name>kdr::ReportOutput</name>
    <message>
        <source>Não foi possível gravar o arquivo %1 %2: %3. Verifique se a pasta existe, se há espaço em disco e permissão de escrita, e se o arquivo não está aberto em outro programa.</source>
        <translation>The %1 file %2 could not be written: %3. Check that the folder exists, that there is disk space and write permission, and that the file is not open in another program.</translation>
    </message>
    <message>
        <source>não há espaço no disco</source>
        <translation>there is no space left on the disk</translation>
    </message>
    <message>
        <source>Não foi possível iniciar a página %1 do relatório. Verifique o destino da impressão e repita.</source>
        <translation>Page %1 of the report could not be started. Check the print destination and try again.</translation>
    </message>
    <message>
        <source>o gerador de PDF não iniciou</source>
        <translation>the PDF writer did not start</translation>
    </message>
    <message>
        <source>Não foi possível iniciar a página %1 do relatório. Verifique o destino e repita.</source>
        <translation>Page %1 of the report could not be started. Check the destination and try again.</translation>
    </message>
    <message>
        <source>Nenhuma impressora foi escolhida. Escolha uma impressora e repita.</source>
        <translation>No printer was chosen. Choose a printer and try again.</translation>
    </message>
    <message>
        <source>Não foi possível iniciar a impressão do relatório %1. Verifique se a impressora está ligada e disponível e repita.</source>
        <translation>Printing report %1 could not be started. Check that the printer is on and available and try again.</translation>
    </message>
    <message>
        <source>Não foi possível gravar o arquivo %1 %2: %3.</source>
        <translation>The %1 file %2 could not be written: %3.</translation>
    </message>
    <message>
        <source>é um link simbólico de outro usuário numa pasta que todos podem alterar (%1), e por isso não foi seguido; escolha outro nome ou outra pasta</source>
        <translation>it is another user's symbolic link in a folder anyone may change (%1), so it was not followed; choose another name or folder</translation>
    </message>
    <message>
        <source>há links simbólicos demais no caminho</source>
        <translation>there are too many symbolic links in the path</translation>
    </message>
    <message>
        <source>a pasta %1 não existe; crie-a ou escolha outra</source>
        <translation>the folder %1 does not exist; create it or choose another</translation>
    </message>
    <message>
        <source>é uma pasta; informe o nome de um arquivo</source>
        <translation>it is a folder; give the name of a file</translation>
    </message>
    <message>
        <source>não é um arquivo comum (é um dispositivo, um FIFO ou um socket); informe o nome de um arquivo</source>
        <translation>it is not a regular file (it is a device, a FIFO or a socket); give the name of a file</translation>
    </message>
    <message>
        <source>o arquivo existente está protegido contra gravação e não foi substituído; escolha outro nome ou libere a gravação do arquivo</source>
        <translation>the existing file is protected against writing and was not replaced; choose another name or allow writing to the file</translation>
    </message>
    <message>
        <source>não foi possível criar um arquivo na pasta %1 (%2); verifique a permissão de escrita na pasta e o espaço em disco</source>
        <translation>no file could be made in the folder %1 (%2); check the permission to write in the folder and the disk space</translation>
    </message>
    <message>
        <source>o arquivo temporário não pôde ser reservado</source>
        <translation>the temporary file could not be reserved</translation>
    </message>
</context>
<context>
    <name>kdr::ReportPreviewDialog</name>
    <message>
        <source>◀ Anterior</source>
        <translation>◀ Previous</translation>
    </message>
    <message>
        <source>Próxima ▶</source>
        <translation>Next ▶</translation>
    </message>
    <message>
        <source>Imprimir...</source>
        <translation>Print...</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Página %1 de %2</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>Imprimir relatório</source>
        <translation>Print report</translation>
    </message>
    <message>
        <source>%1: página %2 de %3...</source>
        <translation>%1: page %2 of %3...</translation>
    </message>
    <message>
        <source>« Primeira</source>
        <translation>« First</translation>
    </message>
    <message>
        <source>Primeira página (Home)</source>
        <translation>First page (Home)</translation>
    </message>
    <message>
        <source>Página anterior (PageUp)</source>
        <translation>Previous page (PageUp)</translation>
    </message>
    <message>
        <source>&amp;Página</source>
        <translation>&amp;Page</translation>
    </message>
    <message>
        <source>Página</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>Digite a página e tecle Enter (Ctrl+G)</source>
        <translation>Type the page and press Enter (Ctrl+G)</translation>
    </message>
    <message>
        <source>Próxima página (PageDown)</source>
        <translation>Next page (PageDown)</translation>
    </message>
    <message>
        <source>Última »</source>
        <translation>Last »</translation>
    </message>
    <message>
        <source>Última página (End)</source>
        <translation>Last page (End)</translation>
    </message>
    <message>
        <source>Diminuir (Ctrl+-)</source>
        <translation>Smaller (Ctrl+-)</translation>
    </message>
    <message>
        <source>Aumentar (Ctrl++)</source>
        <translation>Larger (Ctrl++)</translation>
    </message>
    <message>
        <source>&amp;Largura</source>
        <translation>Fit &amp;width</translation>
    </message>
    <message>
        <source>Ajustar à largura (Ctrl+0)</source>
        <translation>Fit to the width (Ctrl+0)</translation>
    </message>
    <message>
        <source>Página &amp;inteira</source>
        <translation>W&amp;hole page</translation>
    </message>
    <message>
        <source>Mostrar a página inteira</source>
        <translation>Show the whole page</translation>
    </message>
    <message>
        <source>Salvar %1...</source>
        <translation>Save %1...</translation>
    </message>
    <message>
        <source>Imprimir o relatório (Ctrl+P)</source>
        <translation>Print the report (Ctrl+P)</translation>
    </message>
    <message>
        <source>Fechar a visualização (Esc)</source>
        <translation>Close the preview (Esc)</translation>
    </message>
    <message>
        <source>Página do relatório</source>
        <translation>Report page</translation>
    </message>
    <message>
        <source>de %1</source>
        <translation>of %1</translation>
    </message>
    <message>
        <source>Gravando o %1</source>
        <translation>Writing the %1</translation>
    </message>
    <message>
        <source>Imprimindo</source>
        <translation>Printing</translation>
    </message>
    <message>
        <source>&amp;Texto</source>
        <translation>&amp;Text</translation>
    </message>
    <message>
        <source>Ler a página como texto (Ctrl+T)</source>
        <translation>Read the page as text (Ctrl+T)</translation>
    </message>
    <message>
        <source>Ctrl+T lê a página como texto</source>
        <translation>Ctrl+T reads the page as text</translation>
    </message>
    <message>
        <source>Texto da página</source>
        <translation>Page text</translation>
    </message>
</context>
<context>
    <name>kdr::ReportSummary</name>
    <message>
        <source>%1 linha</source>
        <translation>%1 row</translation>
    </message>
    <message>
        <source>%1 linhas</source>
        <translation>%1 rows</translation>
    </message>
    <message>
        <source>%1 página</source>
        <translation>%1 page</translation>
    </message>
    <message>
        <source>%1 páginas</source>
        <translation>%1 pages</translation>
    </message>
    <message>
        <source>Salvo em %1</source>
        <translation>Saved in %1</translation>
    </message>
</context>
<context>
    <name>kdr::ReportXlsx</name>
    <message>
        <source>não há espaço no disco</source>
        <translation>there is no space left on the disk</translation>
    </message>
    <message>
        <source>o arquivo ficou incompleto</source>
        <translation>the file was left incomplete</translation>
    </message>
    <message>
        <source>o índice do arquivo ficou incompleto</source>
        <translation>the file&apos;s index was left incomplete</translation>
    </message>
    <message>
        <source>a parte %1 ficou incompleta</source>
        <translation>its part %1 was left incomplete</translation>
    </message>
    <message>
        <source>o gerador de planilhas não iniciou</source>
        <translation>the spreadsheet writer did not start</translation>
    </message>
    <message>
        <source>Filtros e totais</source>
        <translation>Filters and totals</translation>
    </message>
    <message>
        <source>%1; verifique se há espaço em disco também na pasta temporária %2</source>
        <translation>%1; check that there is disk space in the temporary folder %2 too</translation>
    </message>
    <message>
        <source>Dados</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Dados (%1)</source>
        <translation>Data (%1)</translation>
    </message>
    <message>
        <source>a planilha de dados não pôde ser criada</source>
        <translation>the data sheet could not be made</translation>
    </message>
    <message>
        <source>Emitido em</source>
        <translation>Printed on</translation>
    </message>
    <message>
        <source>Filtros</source>
        <translation>Filters</translation>
    </message>
    <message>
        <source>Totais</source>
        <translation>Totals</translation>
    </message>
    <message>
        <source>Registros</source>
        <translation>Records</translation>
    </message>
</context>
<context>
    <name>kdr::RpcClient</name>
    <message>
        <source>Não foi possível conectar ao servidor de aplicação em %1 (%2). Verifique se o servidor está em execução e o endereço nas configurações.</source>
        <translation>Could not connect to the application server at %1 (%2). Check that the server is running and the address in the settings.</translation>
    </message>
    <message>
        <source>Não é possível chamar %1 no servidor de aplicação em %2: nenhum objeto de servidor foi aberto nesta conexão. Abra-o antes de chamar seus métodos.</source>
        <translation>%1 cannot be called on the application server at %2: no server object was opened on this connection. Open it before calling its methods.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 respondeu a %2 sem o resultado esperado. A conexão foi encerrada; verifique se as versões do servidor e do sistema são compatíveis.</source>
        <translation>The application server at %1 answered %2 without the expected result. The connection was closed; check that the versions of the server and the system match.</translation>
    </message>
    <message>
        <source>Não há conexão com o servidor de aplicação em %1 para %2. Conecte-se novamente e tente outra vez.</source>
        <translation>There is no connection to the application server at %1 for %2. Connect again and try once more.</translation>
    </message>
    <message>
        <source>A conexão com o servidor de aplicação em %1 foi perdida durante %2 (%3). Verifique se o servidor está em execução e tente novamente.</source>
        <translation>The connection to the application server at %1 was lost during %2 (%3). Check that the server is running and try again.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 não respondeu a %2 em %3 s. A conexão foi encerrada; verifique se o servidor está em execução e tente novamente.</source>
        <translation>The application server at %1 did not answer %2 within %3 s. The connection was closed; check that the server is running and try again.</translation>
    </message>
    <message>
        <source>O servidor em %1 enviou uma resposta ilegível a %2. A conexão foi encerrada; verifique se o endereço é o do servidor de aplicação.</source>
        <translation>The server at %1 sent an unreadable answer to %2. The connection was closed; check that the address is the application server&apos;s.</translation>
    </message>
</context>
<context>
    <name>kdr::SelectionText</name>
    <message>
        <source>%1: %2 e mais %3</source>
        <translation>%1: %2 and %3 more</translation>
    </message>
</context>
<context>
    <name>kdr::ServerMessages</name>
    <message>
        <source>O certificado deste computador foi revogado: o servidor de aplicação recusou a conexão. Peça ao administrador do site um certificado novo para este computador.</source>
        <translation>This computer&apos;s certificate has been revoked: the application server refused the connection. Ask the site&apos;s administrator for a new certificate for this computer.</translation>
    </message>
    <message>
        <source>O certificado deste computador venceu: o servidor de aplicação recusou a conexão. Peça ao administrador do site um certificado novo para este computador.</source>
        <translation>This computer&apos;s certificate has expired: the application server refused the connection. Ask the site&apos;s administrator for a new certificate for this computer.</translation>
    </message>
    <message>
        <source>O certificado deste computador ainda não vale: o servidor de aplicação recusou a conexão. Confira o relógio deste computador.</source>
        <translation>This computer&apos;s certificate is not valid yet: the application server refused the connection. Check this computer&apos;s clock.</translation>
    </message>
    <message>
        <source>O certificado deste computador não foi emitido pela autoridade certificadora do site: o servidor de aplicação recusou a conexão. Peça ao administrador do site um certificado para este computador.</source>
        <translation>This computer&apos;s certificate was not issued by the site&apos;s certificate authority: the application server refused the connection. Ask the site&apos;s administrator for a certificate for this computer.</translation>
    </message>
    <message>
        <source>O servidor de aplicação só atende computadores com certificado do site, e este não tem um. Informe server/certificateFile e server/keyFile nas configurações.</source>
        <translation>The application server only serves computers with a certificate from the site, and this one has none. Set server/certificateFile and server/keyFile in the settings.</translation>
    </message>
    <message>
        <source>O pedido %2 é grande demais para o servidor de aplicação em %1: o limite é de %3 bytes. Escolha menos itens e tente de novo, ou peça ao administrador que aumente o limite do servidor.</source>
        <translation>The request %2 is too large for the application server at %1: the limit is %3 bytes. Pick fewer items and try again, or ask the administrator to raise the server&apos;s limit.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 falhou ao executar %2. Tente de novo; se persistir, peça ao administrador que consulte o registro do servidor.</source>
        <translation>The application server at %1 failed while running %2. Try again; if it goes on, ask the administrator to look at the server&apos;s log.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 recusou %2 porque a conexão não estava aberta. Feche a tela e abra-a de novo.</source>
        <translation>The application server at %1 refused %2 because the connection was not open. Close the screen and open it again.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 exige uma chave de acesso, que não foi enviada. Informe accessKey ou accessKeyFile no grupo [server] das configurações do sistema.</source>
        <translation>The application server at %1 requires an access key, and none was sent. Give accessKey or accessKeyFile in the [server] group of the system&apos;s settings.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 recusou a conexão: vieram chaves de acesso erradas demais deste computador. Tente de novo em %2 s; se a recusa continuar, confira a chave (accessKey ou accessKeyFile) nas configurações do sistema.</source>
        <translation>The application server at %1 refused the connection: too many wrong access keys came from this computer. Try again in %2 s; if it still refuses, check the key (accessKey or accessKeyFile) in the system&apos;s settings.</translation>
    </message>
    <message>
        <source>Chave de acesso incorreta: o servidor de aplicação em %1 recusou a conexão. Confira a chave (accessKey ou accessKeyFile) nas configurações do sistema.</source>
        <translation>Wrong access key: the application server at %1 refused the connection. Check the key (accessKey or accessKeyFile) in the system&apos;s settings.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 já tem %2 conexões abertas deste computador, o limite. Feche as telas que não usa e tente de novo.</source>
        <translation>The application server at %1 already has %2 connections open from this computer, its limit. Close the screens you do not use and try again.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 está ocupado demais e interrompeu %2. Tente de novo em instantes.</source>
        <translation>The application server at %1 is too busy and stopped %2. Try again in a moment.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 recusou %2 (código %3).</source>
        <translation>The application server at %1 refused %2 (code %3).</translation>
    </message>
    <message>
        <source>O servidor de aplicação não conseguiu ler a seleção enviada. Marque os itens de novo e repita a consulta.</source>
        <translation>The application server could not read the selection sent. Mark the items again and repeat the query.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 não conseguiu ler o pedido %2. Verifique se o servidor é da mesma versão do sistema.</source>
        <translation>The application server at %1 could not read the request %2. Check that the server is of the same version as the system.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 recusou o pedido %2 como malformado. Verifique se o servidor é da mesma versão do sistema.</source>
        <translation>The application server at %1 refused the request %2 as malformed. Check that the server is of the same version as the system.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 não oferece %2. Verifique se o servidor é da mesma versão do sistema.</source>
        <translation>The application server at %1 does not offer %2. Check that the server is of the same version as the system.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 recusou os valores de %2. Confira os filtros (as datas vão de 01/01/0001 a 31/12/9999) e tente de novo; se a recusa continuar, verifique se o servidor é da mesma versão do sistema.</source>
        <translation>The application server at %1 refused the values of %2. Check the filters (dates go from 01/01/0001 to 31/12/9999) and try again; if it still refuses, check that the server is of the same version as the system.</translation>
    </message>
    <message>
        <source>O servidor de aplicação em %1 não tem o objeto %2, que esta tela usa. Verifique se o servidor é da mesma versão do sistema.</source>
        <translation>The application server at %1 does not have the object %2, which this screen uses. Check that the server is of the same version as the system.</translation>
    </message>
</context>
<context>
    <name>kdr::Services</name>
    <message>
        <source>O servidor de aplicação devolveu uma resposta em formato desconhecido. Verifique se o servidor é da mesma versão do sistema.</source>
        <translation>The application server sent an answer in an unknown format. Check that the server is of the same version as the system.</translation>
    </message>
    <message>
        <source>O servidor de aplicação informou um erro: %1</source>
        <translation>The application server reported an error: %1</translation>
    </message>
    <message>
        <source>Não há registros para escolher.</source>
        <translation>There are no records to choose from.</translation>
    </message>
</context>
<context>
    <name>kdr::TDateBox</name>
    <message>
        <source>Calendário (Alt+Seta para baixo)</source>
        <translation>Calendar (Alt+Down arrow)</translation>
    </message>
    <message>
        <source>Calendário</source>
        <translation>Calendar</translation>
    </message>
</context>
<context>
    <name>kdr::TDialectQuery</name>
    <message>
        <source>Erro ao consultar o banco de dados (%1): %2. Verifique se o banco de dados está acessível e tente de novo.</source>
        <translation>Error querying the database (%1): %2. Check that the database can be reached and try again.</translation>
    </message>
</context>
<context>
    <name>kdr::TLookupButton</name>
    <message>
        <source>Não há registros para escolher.</source>
        <translation>There are no records to choose from.</translation>
    </message>
</context>
<context>
    <name>kdr::TReportDialog</name>
    <message>
        <source>Lendo o relatório %1...</source>
        <translation>Reading report %1...</translation>
    </message>
    <message>
        <source>Lendo o relatório %1: %2 linhas...</source>
        <translation>Reading report %1: %2 rows...</translation>
    </message>
    <message>
        <source>Imprimir relatório</source>
        <translation>Print report</translation>
    </message>
    <message>
        <source>%n escolhido</source>
        <translation>%n chosen</translation>
    </message>
    <message>
        <source>%n escolhidos</source>
        <translation>%n chosen</translation>
    </message>
    <message>
        <source>%1 a %2</source>
        <translation>%1 to %2</translation>
    </message>
</context>
<context>
    <name>kdr::TSharedDb</name>
    <message>
        <source>O banco de dados compartilhado não está aberto. Verifique as configurações do banco de dados.</source>
        <translation>The shared database is not open. Check the database settings.</translation>
    </message>
</context>
</TS>
