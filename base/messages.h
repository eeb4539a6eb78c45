#ifndef MORVANE_BASE_MESSAGES_H_
#define MORVANE_BASE_MESSAGES_H_

// Every text of the program that a user or a file sees, in Windows-1252
// bytes; a UTF-8 project has them converted (InEncoding). A literal is
// closed where a hex digit follows an escape.

namespace morvane {

// Application title: the windows' caption and the message boxes' caption.
inline constexpr char kAppTitle[] = "BV Morvane";
// The credit line begins with this word, followed by the version.
inline constexpr char kCreditPrefix[] = "Morvane ";

// Tags that begin every log message.
inline constexpr char kTagInfo[] = "<INF> ";
inline constexpr char kTagSkip[] = "<SKP> ";
inline constexpr char kTagTreat[] = "<TRT> ";
inline constexpr char kTagCopy[] = "<CPY> ";
inline constexpr char kTagUnchanged[] = "<!CP> ";
inline constexpr char kTagDelete[] = "<DEL> ";

inline constexpr char kMsgFirstRead[] =
    "<INF> Lecture des variables dans le fichier \".mvf\" pour la 1\xE8re fois.";
// "<INF> Et voila! N fichiers copies ou traites (sur T)."
inline constexpr char kMsgDoneA[] = "<INF> Et voil\xE0! ";
inline constexpr char kMsgDoneB[] = " fichiers copi\xE9s ou trait\xE9s (sur ";
inline constexpr char kMsgDoneC[] = ").";
// "<INF> Interruption demandee. N fichiers copies ou traites sur les T au total."
inline constexpr char kMsgInterruptA[] = "<INF> Interruption demand\xE9" "e. ";
inline constexpr char kMsgInterruptB[] = " fichiers copi\xE9s ou trait\xE9s sur les ";
inline constexpr char kMsgInterruptC[] = " au total.";

// First line of the information file, followed by the date and time.
inline constexpr char kInfoFileHeader[] = "Cr\xE9" "ation du fichier INF : ";

// The message box for an INF line read while no target root is set.
inline constexpr char kBoxInfBeforeCib[] =
    "<ERR> Il faut d'abord initialiser le champs \"CIB\" avant le champs \"INF\". "
    "Comme ce n'est pas le cas avec votre fichier \"MVF\", le fichier INF ne sera pas "
    "cr\xE9\xE9.";

// Input/output and conversion errors.
inline constexpr char kErrFileNotFound[] = "Fichier introuvable";
inline constexpr char kErrBadFileName[] = "Nom de fichier incorrect";
inline constexpr char kErrTooManyFiles[] = "Trop de fichiers ouverts";
inline constexpr char kErrAccessDenied[] = "Acc\xE8s au fichier refus\xE9";
inline constexpr char kErrReadPastEnd[] = "Lecture au-del\xE0 de la fin de fichier";
inline constexpr char kErrDiskFull[] = "Disque plein";
inline constexpr char kErrBadNumber[] = "Saisie num\xE9rique incorrecte";
inline constexpr char kErrIoPrefix[] = "Erreur E/S ";
// "'%s' n'est pas une valeur entiere correcte"
inline constexpr char kErrNotIntegerA[] = "'";
inline constexpr char kErrNotIntegerB[] = "' n'est pas une valeur enti\xE8re correcte";
inline constexpr char kErrBadDate[] = "Argument incorrect pour l'encodage de date";

// Errors of the program's own that end a run.
inline constexpr char kErrNoTarget[] =
    "Aucun r\xE9pertoire cible : le fichier projet doit avoir une ligne \"CIB\" non vide";
// "Le repertoire cible X contient le repertoire source Y" (X and Y quoted).
inline constexpr char kErrTargetHoldsSourceA[] = "Le r\xE9pertoire de destination \"";
inline constexpr char kErrTargetHoldsSourceB[] =
    "\" contient le r\xE9pertoire source \"";
inline constexpr char kErrTargetHoldsSourceC[] =
    "\" : la ligne \"CIB\" doit nommer un autre r\xE9pertoire";
inline constexpr char kErrIncludeTooDeep[] =
    "Inclusions imbriqu\xE9" "es trop profond\xE9ment (une inclusion sans fin ?) : ";
inline constexpr char kErrSamePage[] = "Deux langues \xE9" "criraient la m\xEAme page : ";
// "SOURCE_DATE_EPOCH='%s' n'est pas un nombre entier"
inline constexpr char kErrBadSourceDateEpochA[] = "SOURCE_DATE_EPOCH='";
inline constexpr char kErrBadSourceDateEpochB[] = "' n'est pas un nombre entier";
inline constexpr char kErrUnconvertibleName[] =
    "Nom de fichier sans \xE9quivalent Windows-1252 : ";
inline constexpr char kErrNoProject[] = "Aucun fichier projet n'est indiqu\xE9";
// "Le niveau de page N depasse les limites du plan du site (de -4096 a 4096)"
inline constexpr char kErrPageLevelA[] = "Le niveau de page ";
inline constexpr char kErrPageLevelB[] =
    " d\xE9passe les limites du plan du site (de -4096 \xE0 4096)";

// "Encodage inconnu : "VALUE" (utf-8 ou windows-1252)"
inline constexpr char kErrUnknownEncodingA[] = "Encodage inconnu : \"";
inline constexpr char kErrUnknownEncodingB[] = "\" (utf-8 ou windows-1252)";
inline constexpr char kErrInvalidUtf8Name[] = "Nom de fichier qui n'est pas de l'UTF-8 valide : ";

// Warnings about a file written in another encoding than the project's.
inline constexpr char kWarnLooksUtf8[] =
    "semble \xEAtre en UTF-8 : ajoutez au fichier projet la ligne \"ENC    utf-8\"";
inline constexpr char kWarnNotUtf8[] =
    "n'est pas de l'UTF-8 valide, alors que le projet est en UTF-8";
// "Le fichier INF X sort du repertoire de destination : la ligne INF doit
// nommer un fichier de ce repertoire" (X quoted).
inline constexpr char kErrInfoOutsideTargetA[] = "Le fichier INF \"";
inline constexpr char kErrInfoOutsideTargetB[] =
    "\" sort du r\xE9pertoire de destination : la ligne \"INF\" doit nommer un fichier de ce "
    "r\xE9pertoire";
// "Une autre generation ecrit deja dans le repertoire de destination X :
// celle du projet Y" (X and Y quoted; without Y when it is not known).
inline constexpr char kErrTargetBusyA[] =
    "Une autre g\xE9n\xE9ration \xE9" "crit d\xE9j\xE0 dans le r\xE9pertoire de destination \"";
inline constexpr char kErrTargetBusyB[] = "\" : celle du projet \"";
inline constexpr char kErrTargetBusyC[] = "\"";
// A symbolic link where the run would write (the information file, a
// directory of the target tree), named by the error's place.
inline constexpr char kErrLinkRefused[] =
    "Lien symbolique refus\xE9 : la g\xE9n\xE9ration n'\xE9" "crit pas \xE0 travers un lien";

// Joins a file and its line number in the location of an error.
inline constexpr char kLocationLine[] = ", ligne ";

}  // namespace morvane

#endif  // MORVANE_BASE_MESSAGES_H_
