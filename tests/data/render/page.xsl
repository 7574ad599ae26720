<?xml version="1.0"?>
<!-- An HTML page with a document type declaration. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" doctype-public="-//W3C//DTD HTML 4.01//EN"
              doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>
  <xsl:param name="title" select="'untitled'"/>
  <xsl:template match="/">
    <html><body><h1><xsl:value-of select="$title"/></h1><p><xsl:value-of select="config/system/name"/></p></body></html>
  </xsl:template>
</xsl:stylesheet>
