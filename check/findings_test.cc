/*
 * Tests the finding rules through Inspect, one scope and one subject at a time, plus the
 * LooksLikeLeftover helper, all against the same site facts from Facts. Expected texts are the
 * engine's Windows-1252 bytes, written with hex escapes. Each check compares the whole list of
 * texts in order, so a rule that finds something extra, or the wrong order of rows in
 * kFindingRules, fails a case.
 */
#include "check/findings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvane {
namespace {

using ::testing::ElementsAreArray;

// Site facts shared by every case: four variables, two language codes in different letter case,
// one include, and a link_target that answers from the path alone.
SiteFacts Facts() {
  SiteFacts facts;
  facts.variables = {"COURRIEL", "A", "B", "RACINE"};
  facts.languages = {"fr", "EN"};
  facts.includes = {"MENU"};
  // The two exact paths must be tested before the prefix test; otherwise ok.htm and old.htm, both
  // under /t/site/, would come back as kMissing.
  facts.link_target = [](const std::string& path) {
    if (path == "/t/site/ok.htm") return SiteFacts::Target::kPresent;
    if (path == "/t/site/old.htm") return SiteFacts::Target::kStale;
    if (path.starts_with("/t/site/")) return SiteFacts::Target::kMissing;
    return SiteFacts::Target::kOutside;
  };
  return facts;
}

TEST(Findings, LinesOfProjectsAndTemplates) {
  struct Case {
    Scope scope;
    const char* line;
    std::vector<std::string> want;
  };
  // Each row gives a scope, a line and every text expected from it; an empty list means no rule of
  // that scope finds anything. The "fr"/"FR" rows show that language markers must match a code in
  // facts.languages with the same case, and the MENU/MENUS rows show that an include name is
  // looked up in facts.includes exactly.
  const Case cases[] = {
      {Scope::kProjectLine, "CIB    ../www", {}},
      {Scope::kProjectLine, "Rem    commentaire", {}},
      {Scope::kProjectLine, "Infos diverses", {}},
      {Scope::kProjectLine, "ENC    utf-8", {}},
      {Scope::kProjectLine, "CIB   ../www",
       {"les colonnes 4 \xE0 7 de la ligne \"CIB\" ne sont pas quatre blancs : la valeur "
        "commence \xE0 la colonne 8"}},
      {Scope::kProjectLine, "VAR\t$$X$$=1",
       {"les colonnes 4 \xE0 7 de la ligne \"VAR\" ne sont pas quatre blancs : la valeur "
        "commence \xE0 la colonne 8"}},
      {Scope::kProjectLine, "cib    ../www",
       {"mot-cl\xE9 \"cib\" ignor\xE9 : les mots-cl\xE9s s'\xE9" "crivent en majuscules (\"CIB\")"}},
      {Scope::kProjectLine, "Var    $$X$$=1",
       {"mot-cl\xE9 \"Var\" ignor\xE9 : les mots-cl\xE9s s'\xE9" "crivent en majuscules (\"VAR\")"}},
      {Scope::kProjectLine, "CIV    ../www",
       {"mot-cl\xE9 inconnu \"CIV\" : la ligne est ignor\xE9" "e"}},
      {Scope::kTemplateLine, "<p>$$COURRIEL$$ $$A$$$$B$$</p>", {}},
      {Scope::kTemplateLine, "$$COURIEL$$ et $$X-1$$ mais $$ pas $$",
       {"variable inconnue \"$$COURIEL$$\" : le texte est recopi\xE9 tel quel",
        "variable inconnue \"$$X-1$$\" : le texte est recopi\xE9 tel quel"}},
      {Scope::kTemplateLine, "$\xA3-> $ VAR    $$NOUVELLE$$=1", {}},
      {Scope::kTemplateLine, "$\xA3\xA3" "D:1", {}},
      {Scope::kTemplateLine, "$\xA3" "fr   texte", {}},
      {Scope::kTemplateLine, "$\xA3" "EN 0 texte", {}},
      {Scope::kTemplateLine, "$\xA3" "fr D texte", {}},
      {Scope::kTemplateLine, "$\xA3$ suffixe", {}},
      {Scope::kTemplateLine, "$\xA3" "FR   texte",
       {"la ligne \"$\xA3" "FR   \" n'est ni une directive ni le marqueur d'une langue du "
        "projet : elle n'atteint aucune page"}},
      {Scope::kTemplateLine, "$\xA3" "fr  x",
       {"la ligne \"$\xA3" "fr  x\" n'est ni une directive ni le marqueur d'une langue du "
        "projet : elle n'atteint aucune page"}},
      {Scope::kTemplateLine, "$$INC:MENU$$", {}},
      {Scope::kTemplateLine, "$$INC:MENU$$ ",
       {"\"$$INC:\" n'est pas seul sur sa ligne : la ligne est recopi\xE9" "e telle quelle"}},
      {Scope::kTemplateLine, "<div>$$INC:MENU$$",
       {"\"$$INC:\" n'est pas seul sur sa ligne : la ligne est recopi\xE9" "e telle quelle"}},
      {Scope::kTemplateLine, "$$INC:MENUS$$",
       {"inclusion \"MENUS\" sans ligne INC dans le projet : la ligne est recopi\xE9"
        "e telle quelle"}},
  };
  const SiteFacts facts = Facts();
  for (const Case& c : cases) {
    // Names the line in any failure, since all rows share one loop.
    SCOPED_TRACE(c.line);
    // The subject's file is "f" and it has no target or pages; line rules look only at the text
    // and the site facts.
    EXPECT_THAT(Inspect(c.scope, {facts, "f", c.line}), ElementsAreArray(c.want));
  }
}

TEST(Findings, TemplatesPublishedFilesAndLinks) {
  SiteFacts facts = Facts();
  // ab.htm already makes _fr.htm, so a second template that gives the same page is reported
  // against the first owner.
  facts.page_owners = {{"/t/site/_fr.htm", "/s/ab.htm"}};
  // faq.htm gives two texts: the clash over _fr.htm, then one about the template's name, in the
  // order their rules come in kFindingRules.
  EXPECT_THAT(Inspect(Scope::kTemplate, {facts, "/s/faq.htm", "/s/faq.htm", {}, {"/t/site/_fr.htm"}}),
              ElementsAreArray({"le mod\xE8le donne la page \"_fr.htm\", que donne d\xE9j\xE0 "
                                "\"ab.htm\"",
                                "nom de mod\xE8le trop court : les trois caract\xE8res avant "
                                "l'extension sont retir\xE9s du nom des pages (\".htm\")"}));
  // news.htm gives n.htm, which has no owner yet, so nothing is found.
  EXPECT_THAT(Inspect(Scope::kTemplate, {facts, "/s/news.htm", "/s/news.htm", {}, {"/t/site/n.htm"}}),
              ::testing::IsEmpty());

  // Leftover names: a trailing tilde, .swp, .ORIG written in upper case, .rej, and a name between
  // two hashes.
  for (const char* name : {"page.htm~", "a.swp", "b.ORIG", "c.rej", "#notes#"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(LooksLikeLeftover(name));
  }
  // A lone "#", "swp" with no dot, "a.origin" and "#x" with no closing hash do not count, so
  // neither a suffix alone nor a single hash is enough.
  for (const char* name : {"page.htm", "#", "swp", "a.origin", "#x"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(LooksLikeLeftover(name));
  }

  struct Link {
    const char* target;
    std::vector<std::string> want;
  };
  // Targets are the resolved paths that facts.link_target classifies: present and outside paths
  // give nothing, a missing one gives a broken-link text, and a stale one gives a text that names
  // --prune.
  const Link links[] = {
      {"/t/site/ok.htm", {}},
      {"/t/outside.htm", {}},
      {"/t/site/absent.htm", {"lien cass\xE9 : \"URL\""}},
      {"/t/site/old.htm",
       {"lien vers \"URL\", un fichier qu'aucune g\xE9n\xE9ration ne produit plus (--prune le "
        "supprimerait)"}},
  };
  for (const Link& link : links) {
    SCOPED_TRACE(link.target);
    // The texts quote the URL as written ("URL"), not its resolved target.
    EXPECT_THAT(Inspect(Scope::kPageLink, {facts, "/t/site/p.htm", "URL", link.target}),
                ElementsAreArray(link.want));
  }
}

}  // namespace
}  // namespace morvane
