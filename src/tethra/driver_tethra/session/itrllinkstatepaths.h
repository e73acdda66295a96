#pragma once

/// The path values by which the rest of the system tells that the streaming link is there.
class ITRLLinkStatePaths {
public:
    virtual ~ITRLLinkStatePaths() = default;

    /// "/is_link_environment" becomes 1.
    virtual void MarkLinkEnvironment() = 0;
};
