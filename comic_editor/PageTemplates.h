#pragma once
// Page templates: diagram documents under the install folder whose blocks
// are all panels. A template is read and checked whole before the page is
// touched, so a missing or broken one loses nothing.
#include <memory>
#include <string>

class TDiagram;
class TMemoryStream;

// installFolder + "planches/" + name + ".dgr"; the folder ends with a
// separator.
std::string PageTemplateFileName(const std::string& installFolder, const std::string& name);
// The template name a selector chooses: panels "/" (tool index + 1).
std::string PageTemplateName(int panels, int toolIndex);

// The template's bytes, once they have loaded without fault onto a scratch
// canvas. Raises (a French message) when the file is missing or broken.
std::unique_ptr<TMemoryStream> ReadPageTemplate(const std::string& fileName);

// Replaces the page by the template read above; then every block is a panel
// (Tag 1, neither deletable nor selectable) and the snap grid is off and
// hidden, the handles in the Visio style, whatever the document set.
void ApplyPageTemplate(TDiagram& diagram, TMemoryStream& document);
// Marks every block of the page as a panel, as a template load does.
void MarkTemplatePanels(TDiagram& diagram);
